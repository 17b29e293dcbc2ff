/*
 * Adjusts a joint step's chosen token and its confidence to a language hint, in place. The script
 * filter runs first and the French blocklist second, so the blocklist judges whatever token the
 * filter left. Both look up pieces in the vocabulary, leave the blank alone and change label and
 * score together or not at all. Their confidences differ: the filter's is clamped, while the
 * blocklist's is a softmax computed here.
 */
#include "Rivulet/asr/parakeet/tdt/TdtLanguageRules.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "Rivulet/asr/TokenLanguageFilter.hpp"
#include "Rivulet/asr/parakeet/tdt/detail/Probability.hpp"
#include "Rivulet/core/TextTrim.hpp"

namespace rivulet {
namespace {

// The pointer refers into the vocabulary, so it holds only while that map lives and keeps the
// entry; null means the id is unknown.
const std::string* pieceOf(const Vocabulary& vocabulary, std::int64_t id) {
  const auto found = vocabulary.find(id);
  return found == vocabulary.end() ? nullptr : &found->second;
}

// A piece made up of nothing but word-boundary marks strips to empty and passes for every script,
// so a bare word break is not swapped.
bool emptyOrWrittenIn(const std::string& piece, Script script) {
  const std::string stripped = detail::replaceWordBoundary(piece, "");
  return stripped.empty() || TokenLanguageFilter::matches(stripped, script);
}

}  // namespace

void TdtLanguageRules::apply(std::int64_t& label, float& score, const TdtJointDecision& decision,
                             Language language, const Vocabulary* vocabulary, std::int64_t blankId) {
  tokenLanguageFilter(label, score, decision.topKIds, decision.topKLogits, language, vocabulary, blankId);
  if (language == Language::french && decision.topKIds && decision.topKLogits && vocabulary) {
    applyEnglishBlocklist(label, score, *decision.topKIds, *decision.topKLogits, *vocabulary, blankId);
  }
}

const std::set<std::int64_t>& TdtLanguageRules::englishBlocklistIds() {
  static const std::set<std::int64_t> ids{506,  1502, 575,  1976, 2530, 1180, 3247, 1868, 1050, 7603, 1974,
                                          5831, 1647, 3109, 924,  4020, 4250, 1714, 4908, 4223, 6167, 2783,
                                          4396, 3357, 4611, 3470, 6843, 4333, 4980, 1491, 3592, 2681, 1960,
                                          547,  2336, 750,  1842, 3285, 3629, 1103, 4384, 1535, 4421, 5726};
  return ids;
}

void TdtLanguageRules::tokenLanguageFilter(std::int64_t& label, float& score,
                                           const std::optional<std::vector<std::int64_t>>& topKIds,
                                           const std::optional<std::vector<float>>& topKLogits,
                                           std::optional<Language> language, const Vocabulary* vocabulary,
                                           std::int64_t blankId) {
  if (label == blankId || !language || !vocabulary || !topKIds || !topKLogits) return;
  if (topKIds->empty() || vocabulary->empty()) return;
  const std::string* piece = pieceOf(*vocabulary, label);
  const Script preferred = script(*language);
  // An id without a piece cannot be judged, so the token stays as decided.
  if (!piece || emptyOrWrittenIn(*piece, preferred)) return;

  // The filter reads only the candidates' pieces: hand it those, not the whole vocabulary.
  std::vector<int> ids;
  // Keyed by int to match the narrowed ids. Candidates without a piece get no entry here, though
  // their ids stay in the list so that it keeps its positions relative to the logits.
  std::map<int, std::string> candidates;
  ids.reserve(topKIds->size());
  for (const std::int64_t id : *topKIds) {
    ids.push_back(static_cast<int>(id));
    if (const std::string* candidate = pieceOf(*vocabulary, id))
      candidates.emplace(static_cast<int>(id), *candidate);
  }
  const auto choice = TokenLanguageFilter::filterTopK(ids, *topKLogits, candidates, preferred);
  if (!choice) return;
  label = choice->tokenId;
  score = detail::clampProbability(choice->probability);
}

void TdtLanguageRules::applyEnglishBlocklist(std::int64_t& label, float& score,
                                             const std::vector<std::int64_t>& topKIds,
                                             const std::vector<float>& topKLogits,
                                             const Vocabulary& vocabulary, std::int64_t blankId) {
  const auto& blocklist = englishBlocklistIds();
  if (label == blankId || !blocklist.contains(label)) return;
  // Bounds the scan by the shorter list, as this public method does not itself require equal
  // lengths.
  const std::size_t n = std::min(topKIds.size(), topKLogits.size());
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t id = topKIds[i];
    if (id == blankId || blocklist.contains(id)) continue;
    const std::string* piece = pieceOf(vocabulary, id);
    if (!piece || !emptyOrWrittenIn(*piece, Script::latin)) continue;
    // The strict comparison lets the earlier candidate win a tie.
    if (!best || topKLogits[i] > topKLogits[*best]) best = i;
  }
  if (!best) return;
  // A found candidate proves the logits are not empty, so the dereference is valid. Subtracting
  // the largest logit keeps the exponents at or below 0, which prevents overflow. With logits 5,
  // 4, 3 and the second chosen, the score is exp(-1) / (1 + 0.368 + 0.135), about 0.245. Rejected
  // candidates still count in the sum.
  const float largest = *std::max_element(topKLogits.begin(), topKLogits.end());
  double sum = 0;
  for (const float logit : topKLogits) sum += std::exp(static_cast<double>(logit) - largest);
  label = topKIds[*best];
  score =
      sum > 0 ? static_cast<float>(std::exp(static_cast<double>(topKLogits[*best]) - largest) / sum) : 0.0f;
}

}  // namespace rivulet
