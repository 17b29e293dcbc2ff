// The verdict whether a decoded window must be decoded again at a higher temperature, and
// why. A plain value; thread-compatible.
#pragma once

#include <optional>
#include <string>

#include "Susurra/decoding/DecodingOptions.hpp"

namespace susurra {

struct DecodingFallback {
  bool needsFallback = false;
  std::string fallbackReason;

  // The first test that fires, in order: first-token flag, silence (no fallback), compression
  // ratio, average log-probability; none when no test fires. Comparisons are strict.
  static std::optional<DecodingFallback> verdict(const DecodingOptions& options,
                                                 bool isFirstTokenLogProbTooLow, float noSpeechProb,
                                                 float compressionRatio, float avgLogProb);
};

}  // namespace susurra
