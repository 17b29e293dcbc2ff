/*
 * Turns the figures of one decoded window into a retry verdict through a chain of tests in which
 * an earlier match hides the later ones.
 */
#include "Susurra/decoding/DecodingFallback.hpp"

namespace susurra {

std::optional<DecodingFallback> DecodingFallback::verdict(const DecodingOptions& options,
                                                          bool isFirstTokenLogProbTooLow, float noSpeechProb,
                                                          float compressionRatio, float avgLogProb) {
  if (isFirstTokenLogProbTooLow) return DecodingFallback{true, "firstTokenLogProbThreshold"};
  // Silence ends the chain: noSpeechProb 0.7 against a threshold of 0.6 means no retry, even with
  // a poor avgLogProb. An unset threshold skips its test.
  if (options.noSpeechThreshold && noSpeechProb > *options.noSpeechThreshold) {
    return DecodingFallback{false, "silence"};
  }
  if (options.compressionRatioThreshold && compressionRatio > *options.compressionRatioThreshold) {
    return DecodingFallback{true, "compressionRatioThreshold"};
  }
  if (options.logProbThreshold && avgLogProb < *options.logProbThreshold) {
    return DecodingFallback{true, "logProbThreshold"};
  }
  return std::nullopt;
}

}  // namespace susurra
