// Turns decoded tokens into what a caller reads: text from the vocabulary's pieces, one
// timing per token and a confidence.
//
// Thread-safe: the vocabulary is an immutable snapshot fixed at construction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/result/ASRResult.hpp"
#include "Rivulet/asr/result/TokenTiming.hpp"
#include "Rivulet/core/AppLogger.hpp"

namespace rivulet {

class AsrTranscriptAssembler {
 public:
  // Over `vocabulary` (token id to piece), which must not be null.
  explicit AsrTranscriptAssembler(std::shared_ptr<const Vocabulary> vocabulary);

  // The vocabulary pieces of the ids joined, marks turned into spaces, spaces and tabs
  // trimmed; unknown ids and empty pieces are skipped.
  std::string convertTokensToText(const std::vector<std::int64_t>& tokenIds) const;
  // One timing per token, sorted by frame; starts delayed by TDT_EMISSION_DELAY_FRAMES
  // (default 1) frames of 0.08 s. Empty when the lists disagree in length.
  std::vector<TokenTiming> createTokenTimings(const std::vector<std::int64_t>& tokenIds,
                                              const std::vector<std::int64_t>& timestamps,
                                              const std::vector<float>& confidences,
                                              const std::vector<std::int64_t>& tokenDurations) const;
  // 0.1 for an empty text; 0.5 (with a warning) when the confidences do not match the
  // tokens; else their mean within [0.1, 1].
  float calculateConfidence(std::int64_t tokenCount, bool isEmpty,
                            const std::vector<float>& tokenConfidences) const;
  // The text, token timings and confidence of the tokens together; the other fields stay
  // at their defaults.
  ASRResult transcriptOf(const std::vector<std::int64_t>& tokenIds,
                         const std::vector<std::int64_t>& timestamps, const std::vector<float>& confidences,
                         const std::vector<std::int64_t>& tokenDurations) const;

  // The piece with every U+2581 replaced by a space.
  static std::string normalizedTimingToken(const std::string& piece);

 private:
  AppLogger logger_;
  std::shared_ptr<const Vocabulary> vocabulary_;
};

}  // namespace rivulet
