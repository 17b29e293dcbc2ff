// One stretch of speech found by the segmenter, in seconds. Plain value.
#pragma once

#include <cstdint>

namespace rivulet {

struct VadSegment {
  double startTime = 0.0;
  double endTime = 0.0;

  double duration() const { return endTime - startTime; }
  // The times at `sampleRate`, cut toward zero.
  std::int64_t startSample(double sampleRate) const {
    return static_cast<std::int64_t>(startTime * sampleRate);
  }
  std::int64_t endSample(double sampleRate) const { return static_cast<std::int64_t>(endTime * sampleRate); }
  std::int64_t sampleCount(double sampleRate) const {
    return endSample(sampleRate) - startSample(sampleRate);
  }

  friend bool operator==(const VadSegment&, const VadSegment&) = default;
};

}  // namespace rivulet
