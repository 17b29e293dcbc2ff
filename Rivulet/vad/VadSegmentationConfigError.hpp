// A voice-activity segmentation setting out of its range. Immutable.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class VadSegmentationConfigError : public rivulet::Error {
 public:
  enum class Kind {
    invalidSetting,  // "Invalid voice-activity segmentation setting <name>: <reason>"
  };

  static VadSegmentationConfigError invalidSetting(const std::string& name, const std::string& reason);

  Kind kind() const noexcept { return kind_; }
  // The offending field's name.
  const std::string& setting() const noexcept { return setting_; }

 private:
  VadSegmentationConfigError(Kind kind, const std::string& description, std::string setting);

  Kind kind_;
  std::string setting_;
};

}  // namespace rivulet
