// One decoded 80 ms frame as the streaming paths hand it out. Plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace rivulet {

struct ReridaVorAudioFrame {
  std::vector<float> samples;   // 1920 mono samples at 24 kHz
  std::int64_t frameIndex = 0;  // step within its chunk, from 0 in every chunk
  std::int64_t chunkIndex = 0;
  std::int64_t chunkCount = 0;
  // Absent on one-shot streaming; a session numbers the texts it was given from 0.
  std::optional<std::int64_t> utteranceIndex;
};

}  // namespace rivulet
