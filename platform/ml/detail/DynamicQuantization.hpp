// The scale and zero point with which a dynamically quantized linear layer turns its float
// input into unsigned 8-bit values: the range of the input, widened to hold 0, spread over
// 0..255 (0..127 when the range is reduced), with the zero point nudged onto a whole level.
// These are the tensor library's own choices, so an int8 layer gives the same numbers
// whichever kernel runs it.
#pragma once

#include <cstdint>

namespace platform::detail {

struct DynamicQuantization {
  float scale = 1;
  std::int32_t zeroPoint = 0;

  // Throws std::invalid_argument when `min` > `max` or either is infinite or not a number.
  static DynamicQuantization forRange(float min, float max, bool reduceRange);
};

}  // namespace platform::detail
