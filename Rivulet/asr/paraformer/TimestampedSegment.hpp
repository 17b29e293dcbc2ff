// One word or character of a timed transcript. Plain value.
#pragma once

#include <string>

namespace rivulet {

struct TimestampedSegment {
  double startTime = 0;  // seconds from the start of the audio, never negative
  double endTime = 0;
  std::string text;  // never empty

  friend bool operator==(const TimestampedSegment&, const TimestampedSegment&) = default;
};

}  // namespace rivulet
