// The word-centric pass: each transcript word asks the candidate lookup which terms resemble
// it, alone or joined with up to three following words.
#include <algorithm>

#include "Rivulet/vocabulary/TranscriptWords.hpp"
#include "Rivulet/vocabulary/VocabularyRescorer.hpp"
#include "Rivulet/vocabulary/VocabularyText.hpp"

namespace rivulet {
namespace {

// Spans of two or more words start from at least this similarity, before the stopword rules adjust
// it. With a term minimum of 0.5, a pair starts from max(0.5, 0.55) = 0.55, while a single word
// starts from 0.5.
constexpr float kMultiWordFloor = 0.55f;

}  // namespace

RescoreOutput VocabularyRescorer::rescoreWithConstrainedCTCWordCentric(
    const PassInput& input, CandidateEvidenceCollector* evidence) const {
  if (input.wordTimings.empty() || input.logProbs.empty()) return {input.transcript, {}, false};
  if (parts_.debugMode) {
    debug("=== VocabularyRescorer (Constrained CTC - Word-Centric) ===");
    debug(std::string("Mode: ") +
          (parts_.useBKTree ? "BK-tree O(W \u00d7 log V)" : "Linear scan O(W \u00d7 V)"));
  }
  // Judged candidates only collect here; finalizeReplacements settles them after the loop, so
  // every word index used below refers to the same unedited word list.
  std::vector<PendingReplacement> pending;
  const auto vocabularySet = VocabularyForms::buildVocabularyNormalizedSet(parts_.vocabulary);
  const TranscriptWords words(input.wordTimings);
  // The search floor is the lowest minimum of the input and all terms; each match must still pass
  // its own term's threshold further down. With an input minimum of 0.6 and a term asking for 0.5,
  // the floor is 0.5, yet a 0.55 match for a term without its own minimum is dropped.
  float searchFloor = input.minSimilarity;
  for (const auto& term : parts_.vocabulary.terms)
    searchFloor = std::min(searchFloor, term.minSimilarity.value_or(input.minSimilarity));

  for (std::int64_t j = 0; j < words.count(); ++j) {
    const std::string& word = words.normalized(j);
    if (word.empty()) continue;
    std::vector<std::string> following;
    // Collection stops at the first word whose normalized form is empty, so the words handed over
    // are consecutive. For "a", "b", "", "d" at j = 0 only "b" is passed.
    for (std::int64_t k = j + 1; k <= j + 3 && k < words.count() && !words.normalized(k).empty(); ++k)
      following.push_back(words.normalized(k));
    const auto matches = findCandidateTermsForWord(word, following, input.minSimilarity, searchFloor);
    for (const auto& match : matches) {
      const auto& term = match.term;
      const std::int64_t length = match.spanLength;
      if (static_cast<std::int64_t>(VocabularyText::comparableCharacters(term.text).size()) <
          parts_.vocabulary.minTermLength)
        continue;
      const auto& tokens = term.scoringTokens();
      // The span is checked against the word count before the phrase calls below use it.
      if (tokens.empty() || j + length > words.count()) continue;
      const std::string& normalizedPhrase = words.normalizedPhrase(j, length);
      const std::string phrase = words.phrase(j, length);
      // Both sides are normalized, so a phrase differing from the term only in case or dropped
      // punctuation is left as it stands.
      if (normalizedPhrase == VocabularyText::normalizeForSimilarity(term.text)) continue;
      // A phrase that is itself a vocabulary form is replaced only if it is one of this term's own
      // forms; otherwise one term would overwrite another.
      if (vocabularySet.contains(normalizedPhrase)) {
        const auto forms = VocabularyForms::buildNormalizedForms(parts_.vocabulary, term);
        if (std::none_of(forms.begin(), forms.end(),
                         [&](const auto& f) { return f.normalized == normalizedPhrase; })) {
          debug("  Skipping '" + term.text + "': phrase '" + phrase + "' matches another vocab term");
          continue;
        }
      }
      float threshold = term.minSimilarity.value_or(input.minSimilarity);
      if (length >= 2) {
        threshold = VocabularyForms::checkStopwordRules(words.normalizedSpan(j, length),
                                                        std::max(threshold, kMultiWordFloor))
                        .adjustedMinSimilarity;
      } else {
        threshold = VocabularyForms::checkLengthRatioRules(word, term.text, threshold);
        if (VocabularyForms::isStopword(word)) continue;
      }
      if (match.similarity < threshold) continue;
      judge(makeCandidate({CandidateOrigin::wordCentric, phrase, term.text, std::nullopt, tokens,
                           match.similarity, words.indices(j, length)},
                          input.wordTimings),
            input, pending, evidence);
    }
  }
  return finalizeReplacements(pending, input.wordTimings, evidence);
}

}  // namespace rivulet
