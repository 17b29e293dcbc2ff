// Model-array helpers over platform::MultiArray: creation with an initial value of exactly
// the element's kind, index arithmetic, scattered writes that skip out-of-range indexes,
// writes along the last dimension, and conversions of arrays to plain lists. Callers own
// the array while they fill it; the functions themselves are reentrant.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "platform/ml/Float16.hpp"
#include "platform/ml/MultiArray.hpp"

namespace tallow {

using InitialValue =
    std::variant<std::monostate, platform::Float16, float, double, std::int32_t, std::int8_t, std::int64_t>;

// A new array; filled only when the initial value's kind matches the element type. A
// half-precision array of an empty shape throws MultiArrayCreationError.
platform::MultiArray makeMultiArray(const std::vector<std::int64_t>& shape, platform::MultiArrayDataType type,
                                    const InitialValue& initialValue);

// An int32 array of rank `dims`, 1 in every dimension but the last.
platform::MultiArray multiArrayFrom(const std::vector<std::int64_t>& values, int dims);

// Σ index[k] × strides[k], with the array's strides when none are given.
std::int64_t linearOffset(const platform::MultiArray& array, const std::vector<std::int64_t>& index,
                          const std::optional<std::vector<std::int64_t>>& strides = std::nullopt);

// Writes `value` at each index list of the array's rank that lies inside its shape.
template <typename T>
void fill(platform::MultiArray& array, const std::vector<std::vector<std::int64_t>>& indexes, T value) {
  T* data = array.data<T>();
  for (const auto& index : indexes) {
    if (index.size() != array.rank()) continue;
    bool inside = true;
    for (std::size_t k = 0; k < index.size(); ++k)
      inside = inside && index[k] >= 0 && index[k] < array.shape()[k];
    if (inside) data[linearOffset(array, index)] = value;
  }
}

// For a [1, 1, N] array: writes `value` at (0, 0, i) for every i in [from, to).
void fillLastDimension(platform::MultiArray& array, std::int64_t from, std::int64_t to,
                       platform::Float16 value);

// A model output read as a tensor: its elements in row-major order, whatever its strides.
std::vector<std::int64_t> toIntArray(const platform::MultiArray& array);
// Elements of a float32, float16 or int32 array as floats; any other element type stops
// the process with "Unsupported scalar type: <name>".
std::vector<float> toFloatArray(const platform::MultiArray& array);
// A float32, float16 or int32 array materialised as a new dense row-major array of the
// same type and shape, sharing no storage with `array`; any other element type stops the
// process with "Unsupported scalar type: <name>".
platform::MultiArray toMLMultiArray(const platform::MultiArray& array);

}  // namespace tallow
