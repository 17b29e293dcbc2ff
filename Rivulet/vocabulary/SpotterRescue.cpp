// Spotter-anchored candidates: every keyword detection in the audio is mapped onto the
// transcript words its time span covers, and those words become a candidate span for the
// detected term, judged like every other candidate.
#include <algorithm>
#include <cstdio>

#include "Rivulet/vocabulary/VocabularyRescorer.hpp"
#include "Rivulet/vocabulary/VocabularyText.hpp"

namespace rivulet {
namespace {

constexpr float kRescueMinScore = -10.0f;
constexpr std::size_t kLongestRescueSpan = 4;

std::string fixed2(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

void VocabularyRescorer::collectSpotterAnchoredCandidates(
    const PassInput& input, const std::unordered_set<std::string>& vocabularyNormalizedSet,
    std::vector<PendingReplacement>& pending, CandidateEvidenceCollector* evidence) const {
  auto detections = parts_.spotter->spotKeywordsFromLogProbs(input.logProbs, input.frameDuration,
                                                             parts_.vocabulary, kRescueMinScore);
  // Best score first: when several detections put the same term on the same words, the `seen` test
  // below keeps the strongest. The stable sort leaves equal scores in the spotter's order, so the
  // outcome is repeatable.
  std::stable_sort(detections.begin(), detections.end(),
                   [](const KeywordDetection& a, const KeywordDetection& b) { return a.score > b.score; });
  std::unordered_set<std::string> seen;
  for (const auto& detection : detections) {
    const auto& term = detection.term;
    if (static_cast<std::int64_t>(VocabularyText::comparableCharacters(term.text).size()) <
        parts_.vocabulary.minTermLength)
      continue;
    const auto indices = wordIndices(input.wordTimings, detection.startTime, detection.endTime);
    // A detection that covers no word has nothing to replace, and one that covers more than four
    // is not tried.
    if (indices.empty() || indices.size() > kLongestRescueSpan) continue;
    // Term, first word and word count: "anselm:5:2" stands for two words from index 5. The key is
    // recorded before the later checks, so a repeat of a rejected span is not examined again.
    const std::string key =
        term.textLowercased + ":" + std::to_string(indices.front()) + ":" + std::to_string(indices.size());
    if (!seen.insert(key).second) continue;

    std::string phrase;
    std::vector<std::string> spanWords;
    for (const std::int64_t index : indices) {
      const std::string& word = input.wordTimings[static_cast<std::size_t>(index)].word;
      if (!phrase.empty()) phrase += ' ';
      phrase += word;
      spanWords.push_back(VocabularyText::normalizeForSimilarity(word));
    }
    // The phrase is normalized as a whole so that it compares directly with the forms, which are
    // normalized the same way.
    const std::string normalized = VocabularyText::normalizeForSimilarity(phrase);
    const auto forms = VocabularyForms::buildNormalizedForms(parts_.vocabulary, term);
    const bool ownForm =
        std::any_of(forms.begin(), forms.end(), [&](const auto& f) { return f.normalized == normalized; });
    if (vocabularyNormalizedSet.contains(normalized) && !ownForm) continue;
    // Together with the line above, this drops a span that already reads as some vocabulary form,
    // whether it belongs to another term or to this one, aliases included.
    if (ownForm || normalized == VocabularyText::normalizeForSimilarity(term.text)) continue;
    const auto& tokens = term.scoringTokens();
    if (tokens.empty()) continue;
    // Uses the wider one-word stopword list for every word of the span; one word outside that list
    // is enough to keep the span.
    const bool allStopwords = std::all_of(spanWords.begin(), spanWords.end(), VocabularyForms::isStopword);
    if (allStopwords) continue;  // for one word: that word is a stopword

    float similarity = 0;
    std::optional<std::string> alias;
    const auto phraseCharacters = VocabularyText::comparableCharacters(normalized);
    for (const auto& form : forms) {
      const float candidate = VocabularyText::stringSimilarity(
          phraseCharacters, VocabularyText::comparableCharacters(form.normalized));
      // Strictly greater, so on a tie the earlier form stays. `alias` ends up empty when the form
      // taken from the term itself wins.
      if (candidate > similarity) {
        similarity = candidate;
        alias = form.matchedAlias;
      }
    }
    // The term's own minimum can raise the configured floor but not lower it: with a configured
    // 0.5, a term minimum of 0.7 gives 0.7, while 0.3 leaves 0.5.
    const float floor = std::max(indices.size() == 1 ? parts_.config.spotterRescueMinSimilarity
                                                     : parts_.config.spotterRescueMultiWordMinSimilarity,
                                 term.minSimilarity.value_or(0.0f));
    if (similarity < floor) {
      debug("  [SPOTTER-RESCUE] Skipping '" + term.text + "' over '" + phrase + "': similarity " +
            fixed2(similarity) + " < floor " + fixed2(floor) + " (span=" + std::to_string(indices.size()) +
            ")");
      continue;
    }
    // The judge reports nothing back here, so a longer `pending` list is the sign that the
    // candidate was accepted, and only then is the rescue logged.
    const std::size_t before = pending.size();
    judge(
        makeCandidate({CandidateOrigin::spotterRescue, phrase, term.text, alias, tokens, similarity, indices},
                      input.wordTimings),
        input, pending, evidence);
    if (pending.size() > before)
      debug("  [SPOTTER-RESCUE] '" + phrase + "' \u2192 '" + term.text +
            "' spotter=" + fixed2(detection.score) + ", sim=" + fixed2(similarity));
  }
}

}  // namespace rivulet
