/*
 * Builds model arrays and flattens them into plain vectors. Creation selects the element type at
 * run time and fills the array only when the variant holds that same type. The conversions to
 * floats and to a new array share one element type check, made before anything is read or copied;
 * conversion to integers has no such check and casts each element.
 */
#include "Tallow/ml/MultiArrayHelpers.hpp"

#include <algorithm>

#include "Tallow/core/FatalError.hpp"
#include "Tallow/ml/MultiArrayCreationError.hpp"

namespace tallow {
namespace {

// T must be the array's element type, which makeMultiArray settles by testing the type before it
// calls this.
template <typename T>
void fillAll(platform::MultiArray& array, T value) {
  T* data = array.data<T>();
  std::fill(data, data + array.count(), value);
}

// Float tensors of 32 or 16 bits and 32-bit integer tensors convert; anything else is a
// programming error that stops the process.
void requireConvertibleScalarType(const platform::MultiArray& array) {
  using Type = platform::MultiArrayDataType;
  const Type type = array.dataType();
  if (type != Type::float32 && type != Type::float16 && type != Type::int32) {
    fatalError(std::string("Unsupported scalar type: ") + std::string(platform::dataTypeName(type)));
  }
}

}  // namespace

platform::MultiArray makeMultiArray(const std::vector<std::int64_t>& shape, platform::MultiArrayDataType type,
                                    const InitialValue& initialValue) {
  using Type = platform::MultiArrayDataType;
  // Tested before construction, so no half-precision array is ever requested with an empty shape.
  if (type == Type::float16 && shape.empty()) throw MultiArrayCreationError::pixelBufferFailed();
  platform::MultiArray array(shape, type);
  if (type == Type::float16) {
    // get_if gives null on a kind mismatch and converts nothing: a float 0 passed for a float16
    // array leaves it unfilled.
    if (auto* value = std::get_if<platform::Float16>(&initialValue)) fillAll(array, *value);
  } else if (type == Type::float32) {
    if (auto* value = std::get_if<float>(&initialValue)) fillAll(array, *value);
  } else if (type == Type::float64) {
    if (auto* value = std::get_if<double>(&initialValue)) fillAll(array, *value);
  } else if (type == Type::int32) {
    if (auto* value = std::get_if<std::int32_t>(&initialValue)) fillAll(array, *value);
  } else if (type == Type::int8) {
    if (auto* value = std::get_if<std::int8_t>(&initialValue)) fillAll(array, *value);
  } else if (type == Type::int64) {
    if (auto* value = std::get_if<std::int64_t>(&initialValue)) fillAll(array, *value);
  }
  return array;
}

platform::MultiArray multiArrayFrom(const std::vector<std::int64_t>& values, int dims) {
  // A rank below 1 is raised to 1. Three values with dims 3 give the shape [1, 1, 3].
  std::vector<std::int64_t> shape(static_cast<std::size_t>(std::max(dims, 1)), 1);
  shape.back() = static_cast<std::int64_t>(values.size());
  platform::MultiArray array(shape, platform::MultiArrayDataType::int32);
  auto* data = array.data<std::int32_t>();
  // Each value is narrowed, so callers must keep them within the int32 range.
  for (std::size_t i = 0; i < values.size(); ++i) data[i] = static_cast<std::int32_t>(values[i]);
  return array;
}

std::int64_t linearOffset(const platform::MultiArray& array, const std::vector<std::int64_t>& index,
                          const std::optional<std::vector<std::int64_t>>& strides) {
  const auto& used = strides ? *strides : array.strides();
  std::int64_t offset = 0;
  // Stops at the shorter list. Index {1, 2} with strides {4, 1} gives 1 × 4 + 2 × 1 = 6.
  for (std::size_t k = 0; k < index.size() && k < used.size(); ++k) offset += index[k] * used[k];
  return offset;
}

void fillLastDimension(platform::MultiArray& array, std::int64_t from, std::int64_t to,
                       platform::Float16 value) {
  auto* data = array.data<platform::Float16>();
  // at(2) throws for an array with fewer than three strides. The bounds are the caller's duty;
  // from 2 to 4 writes positions 2 and 3, and from >= to writes nothing.
  const std::int64_t stride = array.strides().at(2);
  for (std::int64_t i = from; i < to; ++i) data[i * stride] = value;
}

std::vector<std::int64_t> toIntArray(const platform::MultiArray& array) {
  std::vector<std::int64_t> out;
  out.reserve(static_cast<std::size_t>(array.count()));
  for (std::int64_t i = 0; i < array.count(); ++i) out.push_back(static_cast<std::int64_t>(array.value(i)));
  return out;
}

std::vector<float> toFloatArray(const platform::MultiArray& array) {
  requireConvertibleScalarType(array);
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(array.count()));
  // A float holds integers exactly only up to 2^24, so an int32 element of 16777217 comes out as
  // 16777216.
  for (std::int64_t i = 0; i < array.count(); ++i) out.push_back(static_cast<float>(array.value(i)));
  return out;
}

platform::MultiArray toMLMultiArray(const platform::MultiArray& array) {
  requireConvertibleScalarType(array);
  return array.copy();
}

}  // namespace tallow
