// The rules a language hint applies to the token each joint step picks: the script filter
// of any hint and the English blocklist of a French hint. Both only ever swap the token for
// one of the step's top-K candidates. Static members only; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtJointDecision.hpp"
#include "Rivulet/core/Language.hpp"

namespace rivulet {

class TdtLanguageRules {
 public:
  // The rules of `language` in turn, on the token and confidence a joint step decided: the
  // script filter, then for French the blocklist when the step has top-K candidates and a
  // vocabulary is given.
  static void apply(std::int64_t& label, float& score, const TdtJointDecision& decision, Language language,
                    const Vocabulary* vocabulary, std::int64_t blankId);

  // Token ids of English words the version-3 vocabulary holds that a French hint replaces
  // by the best acceptable top-K candidate.
  static const std::set<std::int64_t>& englishBlocklistIds();

  // The script rule of a language hint: a token whose piece (marks removed) is not written
  // in the language's script becomes the best top-K candidate that is, with that
  // candidate's softmax probability (clamped) as confidence. Nothing changes for the blank,
  // without a hint, vocabulary or top-K, or when no candidate qualifies.
  static void tokenLanguageFilter(std::int64_t& label, float& score,
                                  const std::optional<std::vector<std::int64_t>>& topKIds,
                                  const std::optional<std::vector<float>>& topKLogits,
                                  std::optional<Language> language, const Vocabulary* vocabulary,
                                  std::int64_t blankId);

  // The French hint's rule: a blocklisted token becomes the highest-logit top-K candidate
  // that is not blank, not blocklisted, in the vocabulary and Latin (or empty), with its
  // softmax probability over all top-K logits (unclamped) as confidence.
  static void applyEnglishBlocklist(std::int64_t& label, float& score,
                                    const std::vector<std::int64_t>& topKIds,
                                    const std::vector<float>& topKLogits, const Vocabulary& vocabulary,
                                    std::int64_t blankId);
};

}  // namespace rivulet
