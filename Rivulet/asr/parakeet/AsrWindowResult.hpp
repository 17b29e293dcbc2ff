// What decoding one window gives: the hypothesis and the encoder frames it was read from.
#pragma once

#include <cstdint>

#include "Rivulet/asr/parakeet/tdt/TdtHypothesis.hpp"

namespace rivulet {

struct AsrWindowResult {
  TdtHypothesis hypothesis;
  std::int64_t encoderSequenceLength = 0;
};

}  // namespace rivulet
