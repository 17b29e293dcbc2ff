// Seconds to model frames, as the timeline's configuration and segments convert them.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "Rivulet/diarization/timeline/DiarizerTimelineError.hpp"

namespace rivulet::detail {

// seconds / frameDuration rounded half away from zero; throws DiarizerTimelineError
// (invalidConfiguration) when that is not finite or does not fit a 64-bit frame count.
inline std::int64_t framesFromSeconds(float seconds, float frameDurationSeconds) {
  const double frames = std::round(static_cast<double>(seconds) / static_cast<double>(frameDurationSeconds));
  if (!std::isfinite(frames) || frames >= 9.2e18 || frames <= -9.2e18) {
    throw DiarizerTimelineError::invalidConfiguration(std::to_string(seconds) + " s is no whole number of " +
                                                      std::to_string(frameDurationSeconds) + " s frames");
  }
  return static_cast<std::int64_t>(frames);
}

}  // namespace rivulet::detail
