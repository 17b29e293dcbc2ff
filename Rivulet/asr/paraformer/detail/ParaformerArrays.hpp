// The arrays between the Paraformer models: the CIF weights read from the predictor,
// encoder rows read through the output's row stride, and rows laid into the decoder's
// fixed slots. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace rivulet::detail {

// The first `count` values in row-major order. Throws ASRError(processingFailed) naming
// `what` when the array holds fewer.
std::vector<float> leadingValues(const platform::MultiArray& array, std::int64_t count,
                                 const std::string& what);

// `count` rows of `dim` values, row i starting at element i × (second stride); float32 as it
// is, anything else read as float16. Throws ASRError(processingFailed) when the array has
// fewer rows or too little storage.
std::vector<std::vector<float>> encoderRows(const platform::MultiArray& encoded, std::int64_t count,
                                            std::int64_t dim);

// [1, slotCount, dim] float32: row i in slot i (its first min(dim, length) values), zeros
// after. Rows past slotCount are left out.
platform::MultiArray slots(const std::vector<std::vector<float>>& rows, std::int64_t slotCount,
                           std::int64_t dim);

}  // namespace rivulet::detail
