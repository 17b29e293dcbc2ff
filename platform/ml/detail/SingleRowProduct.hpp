// A float linear layer on one row of input: each output the dot product of the input with
// one row of the weights, the rows shared out among the operator threads. A decoder step
// (Whisper's, one token) is such products only, and reads every weight once: the matrix
// library's kernels for one row read them at about half the memory's speed (the vocabulary
// projection of Whisper base, 106 MB, took 2.45 ms on 4 threads of an AMD EPYC against 1.33
// ms here). Each row is read from start to end on its own: four rows read side by side took
// 3.5-3.9 ms for that projection on 4 threads and 10-11 ms on one, against 2.7-2.8 and 5.3-5.7
// ms a row at a time, when reading its bytes alone took 2.7 and 5.0 ms.
#pragma once

#include <cstdint>

namespace platform::detail {

// y[o] = bias[o] + Σ x[i] · weight[o · inputs + i] for o < outputs; `bias` may be null.
// Sums in four vectors of 16 lanes, then across them: the same value as a sequential sum
// within float rounding, and the same bits on any thread count. Only where the processor has
// 512-bit vectors (`hasWideVectors`); elsewhere the matrix library's kernels serve one row as
// well as many.
void singleRowProduct(const float* x, const float* weight, const float* bias, float* y, std::int64_t inputs,
                      std::int64_t outputs);

}  // namespace platform::detail
