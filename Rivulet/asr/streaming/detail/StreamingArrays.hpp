// Array helpers the streaming recognizers share: single-value inputs, one encoder frame
// as its own array, and the arg-max of a prediction's scores. Stateless.
#pragma once

#include <cstdint>

#include "platform/ml/MultiArray.hpp"

namespace rivulet::detail {

// An int32 array of `shape` holding `value` in every element.
platform::MultiArray int32Filled(std::vector<std::int64_t> shape, std::int32_t value);

// Column `t` of a [1, D, T] array (or position `t` of its last axis) as a dense float32
// [1, D, 1] array, read through the source's strides.
platform::MultiArray frameColumn(const platform::MultiArray& source, std::int64_t t);

// The row-major index of the largest element as LogitsArgmax picks it; -1 for an empty
// array.
std::int64_t argMax(const platform::MultiArray& scores);

}  // namespace rivulet::detail
