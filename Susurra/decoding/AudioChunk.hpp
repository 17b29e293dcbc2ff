// One piece of a long input cut for separate transcription, with the index of its first
// sample in the whole 16 kHz input. A plain value; thread-compatible.
#pragma once

#include <cstdint>
#include <vector>

namespace susurra {

struct AudioChunk {
  std::int64_t seekOffsetIndex = 0;
  std::vector<float> audioSamples;
};

}  // namespace susurra
