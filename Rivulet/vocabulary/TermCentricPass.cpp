// The term-centric pass: each vocabulary term is searched across the whole transcript, as a
// run of words matching one of its multi-word forms and word by word against its one-word
// forms (with two- and three-word compounds for terms the recognizer split into pieces).
#include <algorithm>

#include "Rivulet/vocabulary/TranscriptWords.hpp"
#include "Rivulet/vocabulary/VocabularyRescorer.hpp"
#include "Rivulet/vocabulary/VocabularyText.hpp"

namespace rivulet {
namespace {

// Lowest bar for any span of several words, applied even when the term or the caller asks for
// less.
constexpr float kMultiWordFloor = 0.55f;
// A following word this close to the term counts as the term itself and is kept out of a compound.
constexpr float kFollowingWordBlock = 0.9f;
// Compared with the character count of the term's own text, not of its aliases.
constexpr std::int64_t kTwoWordCompoundMinLength = 4;
constexpr std::int64_t kThreeWordCompoundMinLength = 8;
constexpr std::size_t kSpotterRescueMaxTerms = 10;

// A form with its characters split once per term, since it is compared with many words and spans.
struct Form {
  NormalizedForm form;
  VocabularyText::CharacterCodes characters;
};

// The best form: strictly larger similarities replace, starting from 0.
struct Best {
  float similarity = 0;
  std::optional<std::string> alias;
  std::int64_t span = 1;
};

// Similarities below `useful` can never make a candidate (every threshold is at least that),
// so they need not be computed exactly: skipping them changes no outcome.
void improve(Best& best, const VocabularyText::CharacterCodes& characters, const std::vector<Form>& forms,
             std::int64_t span, float useful) {
  for (const auto& form : forms) {
    // The bar rises with the best result so far, so later forms need exact work only if they could
    // still win.
    const auto similarity =
        VocabularyText::similarityReaching(characters, form.characters, std::max(best.similarity, useful));
    if (similarity && *similarity > best.similarity) best = {*similarity, form.form.matchedAlias, span};
  }
}

bool anyReaches(const VocabularyText::CharacterCodes& characters, const std::vector<Form>& forms,
                float level) {
  return std::any_of(forms.begin(), forms.end(), [&](const Form& form) {
    const auto similarity = VocabularyText::similarityReaching(characters, form.characters, level);
    return similarity && *similarity >= level;
  });
}

}  // namespace

RescoreOutput VocabularyRescorer::rescoreWithConstrainedCTCTermCentric(
    const PassInput& input, CandidateEvidenceCollector* evidence) const {
  // Without words or frames there is nothing to score, so the transcript is returned unchanged.
  if (input.wordTimings.empty() || input.logProbs.empty()) return {input.transcript, {}, false};
  if (parts_.debugMode) {
    debug("=== VocabularyRescorer (Constrained CTC - Term-Centric) ===");
    debug("Words: " + std::to_string(input.wordTimings.size()) +
          ", Frames: " + std::to_string(input.logProbs.size()));
  }
  std::vector<PendingReplacement> pending;
  const auto vocabularySet = VocabularyForms::buildVocabularyNormalizedSet(parts_.vocabulary);
  const TranscriptWords words(input.wordTimings);
  const std::int64_t wordCount = words.count();
  // Worked out once for the transcript, because the one-word search below asks it again for every
  // term.
  std::vector<bool> wordIsVocabularyForm;
  for (std::int64_t i = 0; i < wordCount; ++i)
    wordIsVocabularyForm.push_back(vocabularySet.contains(words.normalized(i)));

  for (const auto& term : parts_.vocabulary.terms) {
    const auto termCharacters = VocabularyText::comparableCharacters(term.text);
    const auto termLength = static_cast<std::int64_t>(termCharacters.size());
    if (termLength < parts_.vocabulary.minTermLength) {
      debug("  Skipping '" + term.text + "': too short (" + std::to_string(termLength) + " < " +
            std::to_string(parts_.vocabulary.minTermLength) + " chars)");
      continue;
    }
    const auto& tokens = term.scoringTokens();
    if (tokens.empty()) continue;
    const auto normalizedForms = VocabularyForms::buildNormalizedForms(parts_.vocabulary, term);
    if (normalizedForms.empty()) continue;
    std::vector<Form> multiForms;
    std::vector<Form> singleForms;
    // Lets the checks below tell this term's own forms from those of other terms, as the
    // vocabulary set mixes them all.
    std::unordered_set<std::string> ownForms;
    for (const auto& form : normalizedForms) {
      ownForms.insert(form.normalized);
      (form.wordCount > 1 ? multiForms : singleForms)
          .push_back({form, VocabularyText::comparableCharacters(form.normalized)});
    }
    const std::string normalizedTerm = VocabularyText::normalizeForSimilarity(term.text);
    // The term's own minimum replaces the pass-wide one, even when it is lower.
    const float baseThreshold = term.minSimilarity.value_or(input.minSimilarity);
    const auto belongsToAnotherTerm = [&](const std::string& normalized) {
      return vocabularySet.contains(normalized) && !ownForms.contains(normalized);
    };
    const auto candidate = [&](CandidateOrigin origin, std::int64_t start, std::int64_t length,
                               const Best& best) {
      judge(makeCandidate({origin, words.phrase(start, length), term.text, best.alias, tokens,
                           best.similarity, words.indices(start, length)},
                          input.wordTimings),
            input, pending, evidence);
    };

    if (!multiForms.empty()) {
      std::int64_t fewest = multiForms.front().form.wordCount;
      std::int64_t most = fewest;
      for (const auto& form : multiForms) {
        fewest = std::min(fewest, form.form.wordCount);
        most = std::max(most, form.form.wordCount);
      }
      // Spans may run one word longer than the longest form, for names heard as more words than
      // they have. Forms of two and three words search lengths 2 to 4. With only a five-word form
      // the range would be 5 to 4, and the loop does not run.
      const std::int64_t smallest = std::max<std::int64_t>(2, fewest);
      const std::int64_t largest = std::min<std::int64_t>(TranscriptWords::kLongestSpan, most + 1);
      // Forms of five or more words fit no span; the term's one-word forms are still searched.
      for (std::int64_t length = smallest; length <= std::min(largest, wordCount); ++length) {
        for (std::int64_t start = 0; start + length <= wordCount; ++start) {
          const std::string& normalized = words.normalizedPhrase(start, length);
          // Only the term's own spelling is skipped. A phrase equal to one of its aliases goes on,
          // so "big apple" can still become a candidate for "New York".
          if (normalized.empty() || normalized == normalizedTerm) continue;
          if (belongsToAnotherTerm(normalized)) {
            debug("  [MULTI] Skipping '" + term.text + "': phrase '" + words.phrase(start, length) +
                  "' matches another vocab term");
            continue;
          }
          Best best;
          improve(best, words.phraseCharacters(start, length), multiForms, length,
                  std::max(baseThreshold, kMultiWordFloor));
          // `best` stays at 0 when no form reached the bar, so this test also covers the case of
          // no match.
          if (best.similarity < std::max(baseThreshold, kMultiWordFloor)) continue;
          candidate(CandidateOrigin::termCentricMultiWord, start, length, best);
        }
      }
    }

    if (singleForms.empty()) continue;
    for (std::int64_t i = 0; i < wordCount; ++i) {
      const std::string& word = words.normalized(i);
      if (word.empty() || word == normalizedTerm) continue;
      // Another term's form is left alone, while this term's own alias may still be replaced by
      // the term.
      if (wordIsVocabularyForm[static_cast<std::size_t>(i)] && !ownForms.contains(word)) {
        debug("  Skipping '" + term.text + "': word '" + input.wordTimings[static_cast<std::size_t>(i)].word +
              "' matches another vocab term");
        continue;
      }
      Best best;
      improve(best, words.characters(i), singleForms, 1, baseThreshold);
      // A neighbour that normalizes to nothing ends the run: it adds no characters, yet the
      // replacement would cover it.
      const bool hasNext = i + 1 < wordCount && !words.normalized(i + 1).empty();
      const bool hasSecond = hasNext && i + 2 < wordCount && !words.normalized(i + 2).empty();
      // If the next word already matches the term, joining it to this one would swallow a good
      // match. That word gets its own turn at i + 1.
      const bool nextIsTerm =
          hasNext && anyReaches(words.characters(i + 1), singleForms, kFollowingWordBlock);
      // Finds a term split in two: "an" and "selm" join to "anselm" and are compared as one word.
      // The compound must beat the single word strictly, so a tie keeps the shorter span.
      if (hasNext && termLength >= kTwoWordCompoundMinLength && !nextIsTerm)
        improve(best, words.compoundCharacters(i, 2), singleForms, 2, baseThreshold);
      // Three pieces need a longer term, at least 8 characters, and neither following word may
      // match the term by itself. `hasSecond` also keeps the lookup within the compounds that were
      // filled.
      if (hasSecond && termLength >= kThreeWordCompoundMinLength && !nextIsTerm &&
          !anyReaches(words.characters(i + 2), singleForms, kFollowingWordBlock))
        improve(best, words.compoundCharacters(i, 3), singleForms, 3, baseThreshold);
      float threshold = baseThreshold;
      // The rule depends on which span won. A single word can face a higher bar for being short
      // and is refused if it is a stopword. A compound is not refused for its stopwords; they only
      // raise its bar, which starts at 0.55 or more.
      if (best.span == 1) {
        threshold = VocabularyForms::checkLengthRatioRules(word, term.text, threshold);
        if (VocabularyForms::isStopword(word)) continue;
      } else {
        threshold = VocabularyForms::checkStopwordRules(words.normalizedSpan(i, best.span),
                                                        std::max(threshold, kMultiWordFloor))
                        .adjustedMinSimilarity;
      }
      // Both rules only ever raise the threshold, which is why searching with `baseThreshold`
      // above could not lose a valid match.
      if (best.similarity < threshold) continue;
      candidate(CandidateOrigin::termCentricSingleWord, i, best.span, best);
    }
  }

  // Runs last and adds to the same `pending` list, so its candidates are settled together with
  // those of the text search. A vocabulary of more than ten terms skips it.
  if (parts_.config.spotterRescueEnabled && parts_.vocabulary.terms.size() <= kSpotterRescueMaxTerms)
    collectSpotterAnchoredCandidates(input, vocabularySet, pending, evidence);
  return finalizeReplacements(pending, input.wordTimings, evidence);
}

}  // namespace rivulet
