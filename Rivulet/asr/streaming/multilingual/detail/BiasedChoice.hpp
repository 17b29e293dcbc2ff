// The token choice under a vocabulary bias, shared by the per-step logits and the rows of the
// speculative decoder's batched logits, and the trace line of a choice the boosts changed.
// Stateless.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "Rivulet/asr/streaming/multilingual/NemotronVocabularyBias.hpp"

namespace rivulet::detail {

// The plain pick unless a candidate's logit plus its boost is strictly greater than the best
// score so far, which starts at the plain pick's raw logit (its own boost never counts).
// Candidates are visited in order, so the plain pick wins ties and then the earlier
// candidate; ids at or beyond `classes` are skipped. `logitAt(id)` reads one raw logit.
template <typename LogitAt>
std::int64_t boostedPick(std::int64_t plain, std::int64_t classes,
                         std::span<const NemotronVocabularyBias::Candidate> candidates, LogitAt&& logitAt) {
  std::int64_t best = plain;
  float bestScore = logitAt(plain);
  for (const NemotronVocabularyBias::Candidate& candidate : candidates) {
    if (candidate.tokenId < 0 || candidate.tokenId >= classes) continue;
    const float score = logitAt(candidate.tokenId) + candidate.boost;
    if (score > bestScore) {
      best = candidate.tokenId;
      bestScore = score;
    }
  }
  return best;
}

// "bias-flip: '<plain>'(<logit>) -> '<picked>'(<logit>)" and a line feed; each logit in the
// shortest form that reads back as the same float, with ".0" on whole numbers (12.5, -3.0).
std::string biasFlipLine(const std::string& plainText, float plainLogit, const std::string& pickedText,
                         float pickedLogit);

}  // namespace rivulet::detail
