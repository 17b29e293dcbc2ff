// A linear layer on a few rows of float input by float16 weights: a decoder step's layers,
// whose every weight is read once a token and whose time is that read. From float16 a step
// reads half the bytes; the processor widens each loaded vector (F16C on 256-bit vectors, the
// 512-bit form's own conversion) and the sums stay float. Each output's weight row is read
// from start to end on its own, one stream the prefetchers follow (SingleRowProduct.hpp), and
// serves every row of the input while it is in the first-level cache.
// Whisper's decoder steps on 4 pinned cores of an AMD EPYC (AVX2, F16C), beside other busy
// processes, medians of five rounds taken in turn: 6.8 against 13.4 ms of processor time a
// token for tiny, 11.6 against 20.3 for base, 31.1 against 49.3 for small, the same words on
// read speech.
#pragma once

#include <c10/util/Half.h>

#include <cstdint>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform::detail {

// Whether this processor widens float16 in vectors (256-bit ones with F16C and fused
// multiply-add, or 512-bit ones): elsewhere float16 weights would cost more than they save.
bool takesHalfRowProducts();

// y[r · outputs + o] = bias[o] + Σ x[r · inputs + i] · weight[o · inputs + i] for r < rows and
// o < outputs; `bias` may be null. Each output is summed on one thread in one order, so the
// bits do not depend on the thread count. In vectors of `lanes` (sixteen or eight where they
// run here; one, the plain loop, anywhere).
void halfRowProduct(const float* x, std::int64_t rows, const c10::Half* weight, const float* bias, float* y,
                    std::int64_t inputs, std::int64_t outputs, Lanes lanes = widestLanes());

}  // namespace platform::detail
