// One speech segment of the FSMN detector, in milliseconds from the start of the audio
// (multiples of 10). Plain value.
#pragma once

#include <cstdint>

namespace rivulet {

struct FsmnVadSegment {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;

  friend bool operator==(const FsmnVadSegment&, const FsmnVadSegment&) = default;
};

}  // namespace rivulet
