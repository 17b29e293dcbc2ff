// Layer norms over the last dimension on rows of floats, one row at a time while it is in
// cache: the mean, then the variance about it, then the normalized row. The tensor library's
// CPU kernel takes several times as long per element on the processors seen (its moments
// pass runs in half-width vectors); an encoder window spends that in 120 norms. Every row
// takes the same path whatever the thread count, so the bits do not depend on it.
#pragma once

#include <cstdint>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Routes each layer norm of `graph` over the last dimension only through these. Returns how
// many it routed.
int useLayerNormKernels(torch::jit::Graph& graph);

// Rows of `width` floats to normalize: `weight` and `bias` may be null (ones, zeros).
struct LayerNormRows {
  const float* input;
  float* output;
  const float* weight;
  const float* bias;
  std::int64_t width;
  float epsilon;
};

// Normalizes rows [first, end) in `lanes` (the processor must have them; the plain loop runs
// with fused multiply-adds where 8 lanes can): every width gives the same bits.
void normalizeLayerNormRows(const LayerNormRows& rows, std::int64_t first, std::int64_t end,
                            Lanes lanes = widestLanes());

}  // namespace platform::detail
