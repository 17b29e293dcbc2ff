/*
 * Each helper computes its result from its arguments alone and leaves the source array unchanged.
 */
#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"

#include <stdexcept>

#include "Rivulet/asr/LogitsArgmax.hpp"

namespace rivulet::detail {

platform::MultiArray int32Filled(std::vector<std::int64_t> shape, std::int32_t value) {
  platform::MultiArray array(std::move(shape), platform::MultiArrayDataType::int32);
  array.fill(value);
  return array;
}

platform::MultiArray frameColumn(const platform::MultiArray& source, std::int64_t t) {
  if (source.rank() < 3) throw std::invalid_argument("an encoder output needs three dimensions");
  const std::int64_t depth = source.shape()[1];
  platform::MultiArray column({1, depth, 1}, platform::MultiArrayDataType::float32);
  float* out = column.data<float>();
  const auto& strides = source.strides();
  // Element (0, i, t) sits at i * strides[1] + t * strides[2], so the copy stays right when the
  // source's rows are padded. Other element types go through value() and are converted one by one.
  const std::int64_t base = t * strides[2];
  if (source.dataType() == platform::MultiArrayDataType::float32) {
    const float* in = source.data<float>();
    for (std::int64_t i = 0; i < depth; ++i) out[i] = in[base + i * strides[1]];
  } else {
    for (std::int64_t i = 0; i < depth; ++i) out[i] = static_cast<float>(source.value({0, i, t}));
  }
  return column;
}

std::int64_t argMax(const platform::MultiArray& scores) {
  // Empty scores never reach LogitsArgmax; a caller must rule out -1 before using the result as an
  // index.
  return scores.count() <= 0 ? -1 : LogitsArgmax::argmax(scores);
}

}  // namespace rivulet::detail
