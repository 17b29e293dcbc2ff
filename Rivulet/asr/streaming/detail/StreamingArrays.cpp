#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"

#include <stdexcept>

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
  const std::int64_t count = scores.count();
  if (count <= 0) return -1;
  std::int64_t best = 0;
  if (scores.dataType() == platform::MultiArrayDataType::float32 && scores.isContiguous()) {
    const float* values = scores.data<float>();
    for (std::int64_t i = 1; i < count; ++i)
      if (values[i] > values[best]) best = i;
    return best;
  }
  float bestValue = static_cast<float>(scores.value(0));
  for (std::int64_t i = 1; i < count; ++i) {
    const float value = static_cast<float>(scores.value(i));
    if (value > bestValue) {
      bestValue = value;
      best = i;
    }
  }
  return best;
}

}  // namespace rivulet::detail
