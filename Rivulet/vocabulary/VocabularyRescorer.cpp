/*
 * Turns token timings into word timings, runs one of two candidate passes over them, and returns
 * either the rewritten transcript or the evidence gathered on the way. In between, judge has
 * evaluateCTCMatch score a term and the recognized words over the same frames, records the verdict
 * and queues the winners. finalizeReplacements then arbitrates among the queued winners, edits a
 * copy of the words and joins the text. Word indices tie these steps together, so the word list
 * must keep its length and order from the first lookup to the final join.
 */
#include "Rivulet/vocabulary/VocabularyRescorer.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "Rivulet/vocabulary/ContextBiasingConstants.hpp"
#include "Rivulet/vocabulary/VocabularyText.hpp"
#include "platform/core/TextPieces.hpp"

namespace rivulet {
namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();

std::string fixed2(double value) {
  char buffer[64];
  // Output beyond 63 characters is cut, and an infinite score prints as a word instead of digits.
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// An infinite or NaN score becomes an absent value, so the optional scores of a result hold real
// numbers or nothing.
std::optional<float> finite(float value) {
  if (std::isfinite(value)) return value;
  return std::nullopt;
}

// Seconds to a frame index, truncated toward zero; nothing outside the 64-bit range.
std::optional<std::int64_t> frameOf(double seconds, double frameDuration) {
  const double frames = seconds / frameDuration;
  // A zero frame duration gives infinity or NaN and ends here. The limit lies just under 2^63,
  // about 9.22e18, so the cast below stays defined.
  if (!std::isfinite(frames) || std::fabs(frames) >= 9.0e18) return std::nullopt;
  return static_cast<std::int64_t>(frames);
}

}  // namespace

VocabularyRescorer::VocabularyRescorer(Parts parts) : parts_(std::move(parts)) {}

VocabularyRescorer VocabularyRescorer::create(std::shared_ptr<const KeywordSpotter> spotter,
                                              CustomVocabularyContext vocabulary, Config config,
                                              const std::optional<std::filesystem::path>& ctcModelDirectory,
                                              CtcModelStore& store) {
  // The token ids the spotter scores belong to its own model's vocabulary, so the tokenizer
  // must come from that model's folder.
  const std::filesystem::path folder =
      ctcModelDirectory ? *ctcModelDirectory : store.defaultCacheDirectory(spotter->variant());
  auto tokenizer = store.loadTokenizer(folder);
  Parts parts;
  // The folder was worked out from the spotter above; after this move the local pointer is null,
  // so nothing below may use it.
  parts.spotter = std::move(spotter);
  parts.vocabulary = std::move(vocabulary);
  parts.ctcTokenizer = std::move(tokenizer);
  parts.useBKTree = ContextBiasingConstants::useBkTree;
  parts.bkTreeMaxDistance = ContextBiasingConstants::bkTreeMaxDistance;
  parts.config = config;
  return VocabularyRescorer(std::move(parts));
}

RescoreOutput VocabularyRescorer::runPass(const PassInput& input,
                                          CandidateEvidenceCollector* evidence) const {
  return parts_.useBKTree ? rescoreWithConstrainedCTCWordCentric(input, evidence)
                          : rescoreWithConstrainedCTCTermCentric(input, evidence);
}

RescoreOutput VocabularyRescorer::ctcTokenRescore(const std::string& transcript,
                                                  const std::vector<TokenTiming>& tokenTimings,
                                                  const CtcLogProbs& logProbs, double frameDuration,
                                                  float cbw, double marginSeconds,
                                                  float minSimilarity) const {
  const auto words = buildRescorerWordTimings(tokenTimings);
  // PassInput holds references, which is why words is a named local that lives until the pass has
  // returned.
  return runPass({transcript, words, logProbs, frameDuration, cbw, marginSeconds, minSimilarity}, nullptr);
}

CandidateEvidenceOutput VocabularyRescorer::ctcTokenEvaluateCandidates(
    const std::string& transcript, const std::vector<TokenTiming>& tokenTimings, const CtcLogProbs& logProbs,
    double frameDuration, float cbw, double marginSeconds, float minSimilarity) const {
  const auto words = buildRescorerWordTimings(tokenTimings);
  CandidateEvidenceCollector collector;
  collector.baseText = transcript;
  // Taken from the same word timings the pass works on, so index i names the same word in the
  // evidence and in a candidate's span. The collector is filled before the pass starts because the
  // pass hands it on to recordCandidateEvidence.
  for (const auto& word : words) collector.baseWords.push_back(word.word);
  collector.baseWordUTF8Ranges = VocabularyText::alignBaseWordsToUTF8Ranges(transcript, collector.baseWords);
  runPass({transcript, words, logProbs, frameDuration, cbw, marginSeconds, minSimilarity}, &collector);
  return {collector.baseText, collector.baseWords, std::move(collector.candidates)};
}

// Scores up to three token sequences over one frame window: the term as already tokenized, the
// term encoded a second way, and the recognized phrase. The better term score plus its boost has
// to exceed the phrase's score. When one side cannot be prepared or scored, the result carries a
// reason instead of a comparison.
CTCMatchResult VocabularyRescorer::evaluateCTCMatch(const CTCMatchCandidate& candidate,
                                                    const CtcLogProbs& logProbs, double frameDuration,
                                                    float cbw, double marginSeconds) const {
  const auto frameCount = static_cast<std::int64_t>(logProbs.size());
  const auto margin = frameOf(marginSeconds, frameDuration);
  const auto start = frameOf(candidate.spanStartTime, frameDuration);
  const auto end = frameOf(candidate.spanEndTime, frameDuration);
  // Times that make no frame give an empty window: nothing scores, nothing is replaced.
  std::int64_t windowStart = 0;
  std::int64_t windowEnd = 0;
  // The span is widened by the margin and clipped to the frames that exist. With frames of 0.0625
  // s, a span from 1.0 to 1.5 s and a margin of 0.25 s, the frames are 16, 24 and 4, so the window
  // runs from 12 to 28.
  if (margin && start && end) {
    windowStart = std::max<std::int64_t>(0, *start - *margin);
    windowEnd = std::min(*end + *margin, frameCount);
  }
  const auto scoreOf = [&](const std::vector<std::int64_t>& tokens) {
    return parts_.spotter->wordSpotConstrained(logProbs, tokens, windowStart, windowEnd).score;
  };

  CTCMatchResult result;
  result.originalScore = kNegInf;
  result.replacement = candidate.vocabTerm;
  float termScore = scoreOf(candidate.vocabTokens);
  // Captures termScore by reference, so a return after the second encoding was tried reports the
  // better of the two scores. It does not set shouldReplace or comparisonWasPerformed.
  const auto unavailable = [&](const std::string& reason) {
    result.boostedVocabScore = termScore;
    result.rawVocabularyCTCScore = finite(termScore);
    result.reason = reason;
    return result;
  };
  if (!parts_.ctcTokenizer) {
    debug("  [WARN] No tokenizer - skipping CTC comparison for '" + candidate.originalPhrase + "'");
    return unavailable("No tokenizer available");
  }
  std::vector<std::int64_t> termTokens = candidate.vocabTokens;
  bool boundaryTokens = true;
  const auto alternative = parts_.ctcTokenizer->encode(candidate.vocabTerm, false);
  // An identical encoding would only repeat the score just computed, so the spotter is asked again
  // only for a different, non-empty one.
  if (!alternative.empty() && alternative != candidate.vocabTokens) {
    const float alternativeScore = scoreOf(alternative);
    // A tie keeps the given tokens. The tokens switch together with the score because their count
    // decides the boost further down.
    if (termScore < alternativeScore) {
      termTokens = alternative;
      termScore = alternativeScore;
      boundaryTokens = false;
    }
  }
  const auto originalTokens = parts_.ctcTokenizer->encode(candidate.originalPhrase, true);
  if (originalTokens.empty()) {
    debug("  [WARN] Empty tokens for '" + candidate.originalPhrase + "' - skipping");
    return unavailable("Empty tokens for original phrase");
  }
  const float originalScore = scoreOf(originalTokens);
  // Words that do not fit the window cannot be scored: without evidence against them they stay.
  if (!std::isfinite(originalScore)) return unavailable("Original phrase could not be scored");

  // The weight follows the number of tokens in the winning encoding, so two spellings of one term
  // can receive different boosts.
  const float boost = parts_.config.adaptiveCbw(cbw, static_cast<std::int64_t>(termTokens.size()));
  const float boosted = termScore + boost;
  // The comparison is strict, so a tie keeps the recognized words. With the phrase at -4.0 and the
  // term at -6.0, a boost of 3.0 gives -3.0 and replaces, while a boost of 2.0 only ties at -4.0
  // and does not.
  result.shouldReplace = originalScore < boosted;
  result.comparisonWasPerformed = true;
  result.originalScore = originalScore;
  result.boostedVocabScore = boosted;
  // The capitalization follows the first word of the phrase. A phrase made only of spaces has no
  // pieces, and front() on the empty list would be undefined, hence the fallback to the phrase
  // itself.
  const auto pieces = platform::nonEmptyPiecesBetween(candidate.originalPhrase, ' ');
  result.replacement = VocabularyText::preserveCapitalization(
      pieces.empty() ? candidate.originalPhrase : pieces.front(), candidate.vocabTerm);
  result.reason = std::string(candidate.spanLength > 1 ? "CTC-vs-CTC (multi-word)" : "CTC-vs-CTC") + ": '" +
                  candidate.vocabTerm + "'=" + fixed2(boosted) + " " + (result.shouldReplace ? ">" : "<=") +
                  " '" + candidate.originalPhrase + "'=" + fixed2(originalScore);
  result.rawVocabularyCTCScore = finite(termScore);
  result.rawOriginalCTCScore = finite(originalScore);
  result.effectiveBoost = finite(boost);
  if (parts_.debugMode) {
    debug("  " + std::string(candidate.spanLength > 1 ? "[MULTI] " : "") + "'" + candidate.originalPhrase +
          "' vs '" + candidate.vocabTerm + "' (sim=" + fixed2(candidate.similarity) +
          ", span=" + std::to_string(candidate.spanLength) + ")");
    debug("    TDT span: [" + fixed2(candidate.spanStartTime) + "-" + fixed2(candidate.spanEndTime) + "s]");
    debug("    CTC('" + candidate.originalPhrase + "'): " + fixed2(originalScore));
    debug("    CTC('" + candidate.vocabTerm + "' [" + (boundaryTokens ? "boundary" : "no-boundary") +
          "]): " + fixed2(termScore) + " + cbw=" + fixed2(boost) + " = " + fixed2(boosted));
    debug(result.shouldReplace ? "    -> REPLACE (vocab > original)" : "    -> KEEP (vocab <= original)");
  }
  return result;
}

void VocabularyRescorer::judge(const CTCMatchCandidate& candidate, const PassInput& input,
                               std::vector<PendingReplacement>& pending,
                               CandidateEvidenceCollector* evidence) const {
  CTCMatchResult result =
      evaluateCTCMatch(candidate, input.logProbs, input.frameDuration, input.cbw, input.marginSeconds);
  // Losing candidates are recorded too, and this has to come before the result is moved into the
  // pending list. The id travels with the pending entry so that finalizeReplacements can tell
  // which evidence was applied.
  const auto id = recordCandidateEvidence(candidate, result, evidence);
  if (result.shouldReplace) pending.push_back({id, candidate, std::move(result), candidate.similarity});
}

RescoreOutput VocabularyRescorer::finalizeReplacements(const std::vector<PendingReplacement>& pending,
                                                       const std::vector<RescorerWordTiming>& words,
                                                       CandidateEvidenceCollector* evidence) const {
  // Edits go to a copy, so the caller's timings stay as they were.
  std::vector<RescorerWordTiming> modifiedWords = words;
  std::set<std::int64_t> replacedIndices;
  std::vector<RescoringResult> replacements;
  const auto arbitration = arbitratePendingReplacements(pending, replacedIndices);
  std::set<std::int64_t> applied;
  for (const auto& entry : arbitration.accepted) {
    const auto& indices = entry.candidate.spanIndices;
    const bool inRange = std::all_of(indices.begin(), indices.end(), [&](std::int64_t index) {
      return index >= 0 && index < static_cast<std::int64_t>(modifiedWords.size());
    });
    if (!indices.empty() && inRange) {
      // The first word of the span takes the whole replacement and the others are emptied, not
      // erased: erasing would shift the indices that later entries still use. For "my rivu let"
      // with span 1, 2 the words become "my", "Rivulet" and "".
      modifiedWords[static_cast<std::size_t>(indices.front())].word = entry.result.replacement;
      for (std::size_t k = 1; k < indices.size(); ++k)
        modifiedWords[static_cast<std::size_t>(indices[k])].word.clear();
      replacedIndices.insert(indices.begin(), indices.end());
      replacements.push_back({entry.candidate.originalPhrase, entry.result.originalScore,
                              entry.result.replacement, entry.result.boostedVocabScore, true,
                              entry.result.reason});
    }
    if (entry.candidateID) applied.insert(*entry.candidateID);
  }
  // Outcomes are settled only now because a candidate that beat the recognized words can still
  // lose the arbitration.
  if (evidence != nullptr) reconcileLegacyOutcomes(evidence->candidates, applied);
  std::string text;
  // Emptied words are skipped, so a merged span leaves no double space. The text comes from the
  // words alone, so spacing in the original transcript is not carried over.
  for (const auto& word : modifiedWords) {
    if (word.word.empty()) continue;
    if (!text.empty()) text += ' ';
    text += word.word;
  }
  if (parts_.debugMode) {
    debug("Final: " + text);
    debug("Replacements: " + std::to_string(replacements.size()));
    debug(std::string(43, '='));
  }
  return {std::move(text), replacements, !replacements.empty()};
}

std::vector<std::int64_t> VocabularyRescorer::wordIndices(const std::vector<RescorerWordTiming>& words,
                                                          double start, double end) {
  // Written as a negation so that NaN times, like an empty or reversed span, cover no words.
  if (words.empty() || !(start < end)) return {};
  std::vector<std::int64_t> covered;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Words that only touch the span count as covered, since both tests are strict. Stopping at
    // the first later word relies on start times in ascending order.
    if (words[i].endTime < start) continue;
    if (words[i].startTime > end) break;
    covered.push_back(static_cast<std::int64_t>(i));
  }
  if (!covered.empty()) {
    // A word that ends before the span starts can sit between covered ones and leave a hole in the
    // indices. Only the part before the hole is kept, so 3, 5, 6 becomes 3, and a replacement
    // never reaches across an uncovered word.
    std::size_t run = 1;
    while (run < covered.size() && covered[run] == covered[run - 1] + 1) ++run;
    covered.resize(run);
    return covered;
  }
  const double middle = (start + end) / 2;
  std::int64_t nearest = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < words.size(); ++i) {
    // For words at 0 to 1 s and 3 to 5 s, a span from 1.5 to 2.0 s touches neither. Its middle,
    // 1.75, is 1.25 from the first midpoint and 2.25 from the second, so the first word is
    // returned. Equal distances keep the earlier word.
    const double distance = std::fabs((words[i].startTime + words[i].endTime) / 2 - middle);
    if (distance < best) {
      best = distance;
      nearest = static_cast<std::int64_t>(i);
    }
  }
  return {nearest};
}

void VocabularyRescorer::debug(const std::string& line) const {
  if (parts_.debugMode) logger_.debug(line);
}

}  // namespace rivulet
