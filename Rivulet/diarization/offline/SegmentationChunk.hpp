// One segmentation window as it is handed on while segmentation runs, and the handler's
// answer. Plain values.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet {

struct SegmentationChunk {
  std::int64_t chunkIndex = 0;  // window order
  double chunkOffsetSeconds = 0;
  double frameDuration = 0;
  std::vector<std::vector<float>> logProbs;        // [frame][class]
  std::vector<std::vector<float>> speakerWeights;  // [frame][local speaker]
};

// `stop` ends the deliveries; segmentation itself still runs to the end of the recording.
enum class SegmentationChunkContinuation { proceed, stop };

}  // namespace rivulet
