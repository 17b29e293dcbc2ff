// What one decoding call produced: the emitted tokens with their frames, durations and
// confidences, and the decoder state as the call left it. A plain value; entry i of
// ySequence, timestamps, tokenDurations and tokenConfidences describes the i-th token.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"

namespace rivulet {

struct TdtHypothesis {
  float score = 0;  // sum of the emitted tokens' confidences
  std::vector<std::int64_t> ySequence{};
  std::optional<TdtDecoderState> decState{};
  // Encoder frames on the global frame line (window frame plus the window's offset).
  std::vector<std::int64_t> timestamps{};
  // Frames the position moved on after each token.
  std::vector<std::int64_t> tokenDurations{};
  std::vector<float> tokenConfidences{};
  // The last non-blank token found in the call (emitted or not); when none was found, the
  // state's at the start of the call; absent when the call returned before decoding.
  std::optional<std::int64_t> lastToken{};
};

}  // namespace rivulet
