// One step's logits as the filters and samplers take them: a dense half-precision
// [1, 1, vocabulary] array. Stateless; thread-safe.
#pragma once

#include "platform/ml/MultiArray.hpp"

namespace susurra::detail {

// The array itself when it already has that form, else a converted dense copy viewed with
// that shape; the model's own output is never written.
inline platform::MultiArray halfLogits(const platform::MultiArray& logits) {
  using platform::MultiArrayDataType;
  const bool ready = logits.dataType() == MultiArrayDataType::float16 && logits.rank() == 3 &&
                     logits.shape()[0] == 1 && logits.shape()[1] == 1 && logits.isContiguous();
  // Filters write into the logits: a copy keeps them from changing what the model returned
  // when the model hands out its own buffer.
  platform::MultiArray dense = logits.copy(MultiArrayDataType::float16);
  if (ready) return dense;
  const std::int64_t count = dense.count();
  return dense.viewAt(dense.dataPointer(), {1, 1, count}, {count, count, 1});
}

}  // namespace susurra::detail
