/*
 * Moves floats into and out of model arrays, copying whole blocks where the layout allows and
 * converting element by element otherwise.
 */
#include "Rivulet/tts/reridavor/detail/ReridaVorArrays.hpp"

#include <algorithm>
#include <cstring>

#include "Rivulet/tts/reridavor/ReridaVORError.hpp"

namespace rivulet::detail {

platform::MultiArray floatArray(std::vector<std::int64_t> shape, std::span<const float> values) {
  platform::MultiArray array(std::move(shape), platform::MultiArrayDataType::float32);
  // Surplus values are dropped, and with fewer values the tail is not written here: it keeps the
  // zeros of the new array, which the voice cloner relies on as silence.
  const std::size_t count = std::min(values.size(), static_cast<std::size_t>(array.count()));
  // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
  if (count > 0) std::memcpy(array.data<float>(), values.data(), count * sizeof(float));
  return array;
}

std::vector<float> readFloats(const platform::MultiArray& array, std::size_t count, const std::string& what) {
  // Checked before any read, so the raw pointer paths below cannot run past the end. A larger
  // array is fine; only its first `count` elements are used.
  if (array.count() < static_cast<std::int64_t>(count)) {
    throw ReridaVORError::processingFailed(what + " holds " + std::to_string(array.count()) +
                                           " values, expected " + std::to_string(count));
  }
  std::vector<float> values(count);
  if (count == 0) return values;
  // Raw pointers are valid only when logical order equals memory order, hence the contiguity test
  // on both fast paths. Strided arrays and other element types go through value(), which is
  // indexed logically.
  if (array.dataType() == platform::MultiArrayDataType::float32 && array.isContiguous()) {
    std::memcpy(values.data(), array.data<float>(), count * sizeof(float));
  } else if (array.dataType() == platform::MultiArrayDataType::float16 && array.isContiguous()) {
    const platform::Float16* halves = array.data<platform::Float16>();
    for (std::size_t i = 0; i < count; ++i) values[i] = halves[i].toFloat();
  } else {
    for (std::size_t i = 0; i < count; ++i)
      values[i] = static_cast<float>(array.value(static_cast<std::int64_t>(i)));
  }
  return values;
}

std::optional<platform::MultiArray> output(const platform::FeatureProvider& outputs,
                                           const std::string& name) {
  return outputs.featureValue(name);
}

}  // namespace rivulet::detail
