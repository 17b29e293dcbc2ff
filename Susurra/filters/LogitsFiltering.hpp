// The interface of a logits filter: masks the tokens that must not be chosen at this step
// by writing half-precision negative infinity into their scores, in place. `tokens` is the
// window's whole token list so far, prompt included. Filters keep no per-step state.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace susurra {

class LogitsFiltering {
 public:
  virtual ~LogitsFiltering() = default;
  // `logits` is a half-precision [1, 1, vocabulary] array; returns the same array.
  virtual platform::MultiArray filterLogits(platform::MultiArray logits,
                                            const std::vector<std::int64_t>& tokens) = 0;
};

}  // namespace susurra
