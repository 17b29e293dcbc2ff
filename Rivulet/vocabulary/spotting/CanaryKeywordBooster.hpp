// Corrects a finished transcript with a custom vocabulary: the vocabulary's terms are
// spotted in the audio itself with the CTC keyword spotter, and each spotted term replaces
// the run of words most like it, or, when allowed, is inserted where it was heard. Takes
// any transcript with the 16 kHz audio it came from (for instance Canary's). A value that
// is safe to share: boost() only reads it.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/vocabulary/CtcTokenEncoder.hpp"
#include "Rivulet/vocabulary/CustomVocabularyContext.hpp"
#include "Rivulet/vocabulary/KeywordSpotter.hpp"

namespace rivulet {

class CanaryKeywordBooster {
 public:
  // The detections of the vocabulary's terms in the audio scoring at least `minScore`.
  using Spotter = std::function<std::vector<KeywordDetection>(
      std::span<const float> samples, const CustomVocabularyContext& vocabulary, float minScore)>;

  struct Result {
    std::string text;
    std::vector<std::string> detected;  // each spotted term once, in ascending order
    std::vector<std::string> applied;   // terms written into the text, in writing order
  };

  CanaryKeywordBooster(Spotter spotter, std::shared_ptr<const CtcTokenEncoder> tokenizer, float minScore,
                       float minSimilarity, float maxSimilarity, bool insertOnMiss, float insertScoreFloor);

  // Over the 110M CTC model set (fetched when missing) and its tokenizer; no replacement
  // from a similarity of 0.97 on. Throws the model and tokenizer load errors.
  static CanaryKeywordBooster load(float minScore, float minSimilarity, bool insertOnMiss,
                                   float insertScoreFloor);

  // Throws the spotter's errors.
  Result boost(const std::string& transcript, std::span<const float> audioSamples,
               const CustomVocabularyContext& vocabulary) const;

  // The vocabulary with CTC token ids for every term that has none.
  CustomVocabularyContext tokenized(const CustomVocabularyContext& vocabulary) const;
  // Lower-cased, Unicode punctuation removed.
  static std::string normalize(std::string_view text);

 private:
  Spotter spotter_;
  std::shared_ptr<const CtcTokenEncoder> tokenizer_;
  float minScore_;
  float minSimilarity_;
  float maxSimilarity_;
  bool insertOnMiss_;
  float insertScoreFloor_;
};

}  // namespace rivulet
