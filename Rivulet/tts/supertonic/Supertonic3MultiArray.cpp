/*
 * Copies flat host values into model arrays and back, checking on the way in that the values fill
 * the shape exactly. Both constructors go through one template, which needs an element type that
 * matches the requested data type.
 */
#include "Rivulet/tts/supertonic/Supertonic3MultiArray.hpp"

#include <algorithm>
#include <functional>
#include <numeric>

#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"

namespace rivulet::Supertonic3MultiArray {
namespace {

// The product starts at a 64-bit 1, so an empty shape counts as one element and a zero dimension
// gives zero.
std::int64_t elementCount(const std::vector<std::int64_t>& shape) {
  return std::accumulate(shape.begin(), shape.end(), std::int64_t{1}, std::multiplies<>());
}

template <class T>
platform::MultiArray make(const char* stage, const std::vector<T>& values,
                          const std::vector<std::int64_t>& shape, platform::MultiArrayDataType type) {
  const std::int64_t expected = elementCount(shape);
  // Negative sizes need their own test because two of them cancel out: {-2, -3} multiplies to 6
  // and would accept six values.
  const bool negative = std::any_of(shape.begin(), shape.end(), [](std::int64_t d) { return d < 0; });
  if (negative || expected != static_cast<std::int64_t>(values.size()))
    throw Supertonic3Error::invalidTensorShape(
        stage, std::to_string(expected) + " (shape " + Supertonic3Error::formatShape(shape) + ")",
        std::to_string(values.size()));
  platform::MultiArray array(shape, type);
  std::copy(values.begin(), values.end(), array.data<T>());
  return array;
}

}  // namespace

platform::MultiArray makeFloat32(const std::vector<float>& values, const std::vector<std::int64_t>& shape) {
  return make("makeFloat32", values, shape, platform::MultiArrayDataType::float32);
}

platform::MultiArray makeInt32(const std::vector<std::int32_t>& values,
                               const std::vector<std::int64_t>& shape) {
  return make("makeInt32", values, shape, platform::MultiArrayDataType::int32);
}

std::vector<float> extractFloats(const platform::MultiArray& array) {
  // Reading count() floats in a row is valid only for contiguous float32 data, so other arrays are
  // converted first. dense must stay alive until the vector has copied from its pointer.
  const platform::MultiArray dense =
      array.dataType() == platform::MultiArrayDataType::float32 && array.isContiguous()
          ? array
          : array.copy(platform::MultiArrayDataType::float32);
  const float* data = dense.data<float>();
  return std::vector<float>(data, data + dense.count());
}

}  // namespace rivulet::Supertonic3MultiArray
