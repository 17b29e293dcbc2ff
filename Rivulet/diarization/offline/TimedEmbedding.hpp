// One speaker embedding of one chunk with the span it covers and its PLDA features.
// startTime = offset + startFrame x frame; endTime = offset + (endFrame + 1) x frame, so a
// span is never empty. A plain value.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet {

struct TimedEmbedding {
  std::int64_t chunkIndex = 0;
  std::int64_t speakerIndex = 0;  // local speaker within the chunk
  std::int64_t startFrame = 0;    // first frame weighted above 0.001, else 0
  std::int64_t endFrame = 0;      // last such frame (inclusive), else startFrame
  std::vector<float> frameWeights;
  double startTime = 0;
  double endTime = 0;
  std::vector<float> embedding256;
  std::vector<double> rho128;
};

}  // namespace rivulet
