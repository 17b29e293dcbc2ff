// The two passes over a dynamically quantized layer's float input: its range, then its
// unsigned 8-bit levels. Large inputs are cut into pieces of a fixed size spread over the
// operator threads; both passes give the same result on any thread count (a range is exact,
// and each level depends on its value alone).
#pragma once

#include <cstdint>
#include <utility>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform::detail {

// The smallest and largest of `count` (at least 1) values; a NaN as the smallest when any
// value is one. Every vector width gives the same.
std::pair<float, float> rangeOf(const float* values, std::int64_t count, Lanes lanes = widestLanes());

// Each value scaled, moved by the zero point, held within 0..255 and rounded to the nearest
// level (ties to even): the matrix library's quantizing, without its set-up on each call.
void quantize(const float* values, std::int64_t count, float inverseScale, std::int32_t zeroPoint,
              std::uint8_t* levels, Lanes lanes = widestLanes());

}  // namespace platform::detail
