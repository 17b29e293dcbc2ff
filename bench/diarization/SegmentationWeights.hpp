#pragma once

#include <cstdint>
#include <string>

#include "bench/diarization/RandomWeights.hpp"

namespace quedra::bench {

// The segmentation network's layers at their real sizes (sinc filters, two convolutions, four
// bidirectional LSTM layers, two linear layers, the 7-class output weights; the output bias is
// left to the caller). Returns the LSTM parameters as the script's argument list.
inline std::string addSegmentationWeights(RandomWeights& weights) {
  weights.add("sinc", {80, 1, 251}, 251);
  weights.add("c1w", {60, 80, 5}, 400);
  weights.zeros("c1b", {60});
  weights.add("c2w", {60, 60, 5}, 300);
  weights.zeros("c2b", {60});
  std::string lstmParams;
  for (int layer = 0; layer < 4; ++layer) {
    for (int direction = 0; direction < 2; ++direction) {
      const std::string p = "l" + std::to_string(layer) + "d" + std::to_string(direction);
      const std::int64_t input = layer == 0 ? 60 : 256;
      weights.add(p + "ih", {512, input}, input);
      weights.add(p + "hh", {512, 128}, 128);
      weights.zeros(p + "bih", {512});
      weights.zeros(p + "bhh", {512});
      for (const char* part : {"ih", "hh", "bih", "bhh"})
        lstmParams += std::string(lstmParams.empty() ? "" : ", ") + "self." + p + part;
    }
  }
  weights.add("f1w", {128, 256}, 256);
  weights.zeros("f1b", {128});
  weights.add("f2w", {128, 128}, 128);
  weights.zeros("f2b", {128});
  weights.add("cw", {7, 128}, 128);
  return lstmParams;
}

}  // namespace quedra::bench
