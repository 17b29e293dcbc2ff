// The dot products of one float row with rows of a float matrix, read where they lie, each
// matrix row from start to end: a decoding step's float layer, whose time is the time to
// read its weights once.
#pragma once

#include <cstdint>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform::detail {

// y[o − first] = Σ x[i] · weights[o · inputs + i] for o in [first, end): the sum in `lanes` lanes
// (two runs of them for the vector forms) added across at the end, so each output's bits
// depend on the lanes alone, not on which thread takes it.
void floatRowDots(const float* x, const float* weights, float* y, std::int64_t inputs, std::int64_t first,
                  std::int64_t end, Lanes lanes = widestLanes());

}  // namespace platform::detail
