// Attention of one query per head over many keys: a decoder step's attention over a window's
// cached keys and values. One pass over each head's keys, then one over its values, the
// heads spread over threads. Each head is worked out by one thread along one fixed order of
// operations, so the numbers do not depend on the thread count, and the plain loops (for
// processors without the wide vectors) give the wide ones' bits.
#pragma once

#include <cstdint>

#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {

// The threads worth waking for `bytes` of keys or values read: below a few hundred
// kilobytes per thread, waking one costs more than it saves. At most `threads`.
int singleQueryThreads(std::int64_t bytes, int threads);

// weights[h][t] = softmax over t of (Σ_d query[h][d] · keys[h][d][t] + bias[t]), for `heads`
// queries of `width` values over keys laid [heads, width, length]; `bias` may be null.
void singleQueryWeights(const float* query, const float* keys, const float* bias, std::int64_t heads,
                        std::int64_t width, std::int64_t length, float* weights, int threads,
                        bool wide = hasWideVectors());

// context[h][d] = Σ_t weights[h][t] · values[h][t][d], values laid [heads, length, width].
void weightedValues(const float* weights, const float* values, std::int64_t heads, std::int64_t length,
                    std::int64_t width, float* context, int threads, bool wide = hasWideVectors());

}  // namespace platform::detail
