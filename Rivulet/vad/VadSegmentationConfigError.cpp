/*
 * Builds the error for a setting out of range: the private constructor is reached through
 * invalidSetting, which joins name and reason into the message and also stores the bare name, so
 * callers need not parse text.
 */
#include "Rivulet/vad/VadSegmentationConfigError.hpp"

#include <utility>

namespace rivulet {

VadSegmentationConfigError::VadSegmentationConfigError(Kind kind, const std::string& description,
                                                       std::string setting)
    : rivulet::Error(description), kind_(kind), setting_(std::move(setting)) {}

VadSegmentationConfigError VadSegmentationConfigError::invalidSetting(const std::string& name,
                                                                      const std::string& reason) {
  return VadSegmentationConfigError(
      Kind::invalidSetting, "Invalid voice-activity segmentation setting " + name + ": " + reason, name);
}

}  // namespace rivulet
