// Elementwise functions built on an exponential of our own, for runs of floats: the tensor
// library's run in 256-bit vectors on this processor class and took several times as long
// per element as a 512-bit range reduction and polynomial. Each value's result depends on
// that value alone (no lane order, no thread count), and the 256-bit and plain forms for
// processors without 512-bit vectors perform the same operations in the same order, so all
// three give the same bits. The exponential is within 2 ulp over the whole float range; overflow gives
// infinity, underflow a denormal or zero, and NaN stays NaN.
#pragma once

#include <cstdint>

namespace platform::detail {

// The vector widths the kernels come in.
enum class Lanes { one, eight, sixteen };

// The widest this processor runs.
Lanes widestLanes();

// e^x of each of `count` values into `out`.
void exponential(const float* in, float* out, std::int64_t count, Lanes lanes = widestLanes());

// x / (1 + e^-x) of each value.
void silu(const float* in, float* out, std::int64_t count, Lanes lanes = widestLanes());

// 1 / (1 + e^-x) of each value.
void sigmoid(const float* in, float* out, std::int64_t count, Lanes lanes = widestLanes());

// a · sigmoid(b) of each pair of values (the gated half of a row).
void gatedBySigmoid(const float* a, const float* b, float* out, std::int64_t count,
                    Lanes lanes = widestLanes());

}  // namespace platform::detail
