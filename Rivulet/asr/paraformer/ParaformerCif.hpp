// Continuous integrate-and-fire: encoder frames and their weights into one acoustic
// embedding per output token. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet::ParaformerCif {

struct Result {
  std::vector<std::vector<float>> embeds;
  std::vector<std::int64_t> fireFrames;  // the frame each embedding fired at (rows.size() for the tail)
};

// Weights add up frame by frame; reaching 1.0 fires once (the part of the weight that
// completes the token goes into it, the rest starts the next), and a tail step of weight
// 0.45 over a zero row follows the last frame. The width is the first row's (512 with no
// rows). Throws ASRError(processingFailed) when there are fewer weights than rows or a row
// is shorter than the first.
Result integrateAndFireWithFireFrames(const std::vector<std::vector<float>>& encRows,
                                      const std::vector<float>& alphas);

}  // namespace rivulet::ParaformerCif
