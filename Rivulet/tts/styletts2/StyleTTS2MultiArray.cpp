/*
 * Copies flat host vectors into dense model arrays and reads model arrays back out as flat floats.
 * The writers share one checked template, and the reader picks between a raw copy and a converting
 * one according to how the array is stored.
 */
#include "Rivulet/tts/styletts2/StyleTTS2MultiArray.hpp"

#include <algorithm>
#include <cstring>

#include "Rivulet/tts/common/StyleTTS2Error.hpp"

namespace rivulet::StyleTTS2MultiArray {

namespace {

// Multiplies the dimensions starting from 1, so [2, 3, 4] gives 24, an empty shape gives 1 and a
// zero dimension gives 0.
std::int64_t elementCount(const std::vector<std::int64_t>& shape) {
  std::int64_t count = 1;
  for (const auto dimension : shape) count *= dimension;
  return count;
}

// T must be the host type that `type` names, because the values are copied as raw bytes without
// conversion.
template <typename T>
platform::MultiArray make(const std::vector<T>& values, const std::vector<std::int64_t>& shape,
                          platform::MultiArrayDataType type) {
  // The negative test is needed beside the count: [-2, -3] multiplies to 6 and would otherwise
  // accept six values.
  if (std::any_of(shape.begin(), shape.end(), [](std::int64_t d) { return d < 0; }) ||
      elementCount(shape) != static_cast<std::int64_t>(values.size()))
    throw StyleTTS2Error::invalidTensorShape("input", std::to_string(values.size()) + " values",
                                             describeShape(shape));
  platform::MultiArray array(shape, type);
  // An empty vector may return a null data pointer, which memcpy must not receive even for zero
  // bytes.
  if (!values.empty()) std::memcpy(array.dataPointer(), values.data(), values.size() * sizeof(T));
  return array;
}

}  // namespace

platform::MultiArray makeFloat32(const std::vector<float>& values, const std::vector<std::int64_t>& shape) {
  return make(values, shape, platform::MultiArrayDataType::float32);
}

platform::MultiArray makeInt32(const std::vector<std::int32_t>& values,
                               const std::vector<std::int64_t>& shape) {
  return make(values, shape, platform::MultiArrayDataType::int32);
}

std::vector<float> extractFloats(const platform::MultiArray& array) {
  const auto count = array.count();
  std::vector<float> values(static_cast<std::size_t>(count));
  if (count == 0) return values;
  // Both conditions are needed for a raw copy. With rows of three stored four apart, copying six
  // floats would pick up the padding after the first row and miss the last value.
  if (array.dataType() == platform::MultiArrayDataType::float32 && array.isContiguous()) {
    std::memcpy(values.data(), array.dataPointer(), values.size() * sizeof(float));
    return values;
  }
  // A dense float copy walks the strides and converts the element type.
  const auto dense = array.copy(platform::MultiArrayDataType::float32);
  std::memcpy(values.data(), dense.dataPointer(), values.size() * sizeof(float));
  return values;
}

std::vector<std::int64_t> shape(const platform::MultiArray& array) { return array.shape(); }

std::string describeShape(const std::vector<std::int64_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
  return text + "]";
}

}  // namespace rivulet::StyleTTS2MultiArray
