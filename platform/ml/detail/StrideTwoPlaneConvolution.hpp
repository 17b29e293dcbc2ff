// A 3 × 3 convolution with stride 2 in which every output plane reads a single input plane:
// the first convolution of a speech encoder's subsampling (every plane reads the one input
// plane) and its depthwise ones (plane c reads plane c). The matrix library computed them in
// its blocked layout and reordered each strip's output back, which took as long as the
// convolution: a strip's stem spent more of its time reordering than convolving.
//
// Each input row is split once into the three columns a tap of stride 2 reads (2j - 1, 2j and
// 2j + 1 for output column j, zero outside the row), so every tap is a run of adjacent values.
// The sum of each output runs bias first, then the taps row by row, left to right, in every
// vector width, so the 512-bit, 256-bit and plain forms give the same bits.
#pragma once

#include <cstdint>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform::detail {

// The outputs of 3 taps with stride 2 along `size` inputs, without padding (the convolution's
// rows: their padding is the caller's, and they are at least 3) and with one zero on each side
// (its columns).
inline std::int64_t halvedWithoutPadding(std::int64_t size) { return (size - 3) / 2 + 1; }
inline std::int64_t halvedWithPadding(std::int64_t size) { return (size - 1) / 2 + 1; }

struct PlaneConvolution {
  const float* weights;  // output planes × 3 × 3
  const float* bias;     // output planes, or null for none
  std::int64_t outputPlanes;
  bool relu = false;  // each output through a relu
};

// `input`: `inputPlanes` dense planes of `rows` × `columns`, one plane for every output plane
// or `inputPlanes` equal to the output planes. `output`: the output planes, dense.
void strideTwoPlaneConvolution(const float* input, std::int64_t inputPlanes, std::int64_t rows,
                               std::int64_t columns, const PlaneConvolution& convolution, float* output,
                               Lanes lanes = widestLanes());

}  // namespace platform::detail
