// The segmentation of a whole recording: per chunk (one window), per frame, the powerset
// class log-probabilities and the hard weight of each local speaker. Frame f of chunk c
// starts at chunkOffsets[c] + f x frameDuration. A plain value.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet {

struct SegmentationOutput {
  std::vector<std::vector<std::vector<float>>> logProbs;        // [chunk][frame][class]
  std::vector<std::vector<std::vector<float>>> speakerWeights;  // [chunk][frame][local speaker]
  std::int64_t numChunks = 0;
  std::int64_t numFrames = 0;        // frames per chunk
  std::int64_t numSpeakers = 0;      // local speakers per chunk
  std::vector<double> chunkOffsets;  // seconds, one per chunk
  double frameDuration = 0;          // seconds
};

}  // namespace rivulet
