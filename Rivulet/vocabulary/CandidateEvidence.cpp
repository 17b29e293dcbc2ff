/*
 * Writes one evidence entry per compared candidate, picks winners among overlapping replacements,
 * and then corrects the recorded outcomes. The id that recordCandidateEvidence returns is the
 * link: it travels in PendingReplacement, comes back in the superseded set, and is matched against
 * the applied ids in reconcileLegacyOutcomes. A passed entry is first marked applied
 * provisionally, so reconciliation has to follow recording and arbitration before the outcomes are
 * final.
 */
#include "Rivulet/vocabulary/CandidateEvidence.hpp"

#include <algorithm>
#include <cmath>

namespace rivulet {
namespace {

// Turns NaN and infinities into absence. A stored NaN would also make an entry compare unequal to
// itself under the defaulted operator==.
std::optional<float> finite(std::optional<float> value) {
  if (value && std::isfinite(*value)) return value;
  return std::nullopt;
}

std::optional<double> finite(double value) {
  if (std::isfinite(value)) return value;
  return std::nullopt;
}

// {4, 5, 6} passes; {4, 6}, {5, 4}, {4, 4} and an empty list do not.
bool isConsecutiveRun(const std::vector<std::int64_t>& indices) {
  if (indices.empty()) return false;
  for (std::size_t k = 1; k < indices.size(); ++k)
    if (indices[k] != indices[k - 1] + 1) return false;
  return true;
}

// Joins the first word's start to the last word's end, and returns the range only when the base
// text there matches the phrase.
std::optional<VocabularyText::ByteRange> textRange(const CandidateEvidenceCollector& collector,
                                                   IndexRange words, const std::string& phrase) {
  // The range is half-open: with 5 recorded words, 3..<5 is accepted and 4..<6 is refused.
  if (words.upper <= words.lower ||
      static_cast<std::int64_t>(collector.baseWordUTF8Ranges.size()) < words.upper)
    return std::nullopt;
  // A missing range in the middle of the span also refuses it, although only the two outer ranges
  // are used below.
  for (std::int64_t k = words.lower; k < words.upper; ++k)
    if (!collector.baseWordUTF8Ranges[static_cast<std::size_t>(k)]) return std::nullopt;
  const VocabularyText::ByteRange range{
      collector.baseWordUTF8Ranges[static_cast<std::size_t>(words.lower)]->lower,
      collector.baseWordUTF8Ranges[static_cast<std::size_t>(words.upper - 1)]->upper};
  const auto cut = VocabularyText::substring(collector.baseText, range.lower, range.upper);
  // Compared after normalization, so differences that normalization removes do not count. On a
  // mismatch the entry carries no range instead of one pointing at other text.
  if (!cut || VocabularyText::normalizeForSimilarity(*cut) != VocabularyText::normalizeForSimilarity(phrase))
    return std::nullopt;
  return range;
}

}  // namespace

std::string rawValue(LegacyApplicationOutcome outcome) {
  switch (outcome) {
    case LegacyApplicationOutcome::applied:
      return "applied";
    case LegacyApplicationOutcome::rejectedByComparison:
      return "rejectedByComparison";
    case LegacyApplicationOutcome::unavailableEvidence:
      return "unavailableEvidence";
    case LegacyApplicationOutcome::supersededByOverlap:
      return "supersededByOverlap";
  }
  // Reached only by a value outside the enumerators; without a default label, a compiler can warn
  // about an enumerator that has no case.
  return {};
}

std::optional<std::int64_t> recordCandidateEvidence(const CTCMatchCandidate& candidate,
                                                    const CTCMatchResult& result,
                                                    CandidateEvidenceCollector* collector) {
  if (collector == nullptr) return std::nullopt;
  CandidateEvidence evidence;
  // Taken before the push_back below, so it equals the index where the entry lands. Removing or
  // reordering entries in the collector would break that match.
  evidence.candidateID = static_cast<std::int64_t>(collector->candidates.size());
  evidence.origin = candidate.origin;
  evidence.basePhrase = candidate.originalPhrase;
  evidence.canonicalTerm = candidate.vocabTerm;
  evidence.matchedAlias = candidate.matchedAlias;
  evidence.similarity = candidate.similarity;
  // Indices {4, 5, 6} become 4..<7. Otherwise both the word range and the byte range keep their
  // defaults.
  if (isConsecutiveRun(candidate.spanIndices)) {
    evidence.wordRange = {candidate.spanIndices.front(), candidate.spanIndices.back() + 1};
    evidence.baseTextUTF8Range = textRange(*collector, evidence.wordRange, candidate.originalPhrase);
  }
  evidence.tokenRange = candidate.tokenRange;
  evidence.rawVocabularyCTCScore = finite(result.rawVocabularyCTCScore);
  evidence.rawOriginalCTCScore = finite(result.rawOriginalCTCScore);
  evidence.effectiveBoost = finite(result.effectiveBoost);
  evidence.startTime = finite(candidate.spanStartTime);
  evidence.endTime = finite(candidate.spanEndTime);
  evidence.comparisonPassed = result.comparisonWasPerformed && result.shouldReplace;
  // Applied is provisional here: the candidate beat the original words but may still lose its
  // place to an overlapping one.
  evidence.legacyOutcome = !result.comparisonWasPerformed ? LegacyApplicationOutcome::unavailableEvidence
                           : evidence.comparisonPassed    ? LegacyApplicationOutcome::applied
                                                          : LegacyApplicationOutcome::rejectedByComparison;
  const bool allScores =
      evidence.rawVocabularyCTCScore && evidence.rawOriginalCTCScore && evidence.effectiveBoost;
  // The reason may quote scores, so it is kept verbatim only when all three scores are finite.
  evidence.reason = allScores ? result.reason
                              : nonNumericComparisonReason(result.reason, result.comparisonWasPerformed,
                                                           evidence.comparisonPassed);
  collector->candidates.push_back(std::move(evidence));
  return collector->candidates.back().candidateID;
}

// Greedy: the best-ranked entry takes its words first, and later entries must fit around those
// taken. Both arguments are left unchanged.
PendingReplacementArbitration arbitratePendingReplacements(const std::vector<PendingReplacement>& pending,
                                                           const std::set<std::int64_t>& occupiedIndices) {
  std::vector<PendingReplacement> sorted = pending;
  // Rounding to buckets lets nearly equal similarities be decided by span length: 0.91 and 0.88
  // both give 18, while 0.87 gives 17. A plain "closer than 0.05" test would not be transitive,
  // which the sort requires.
  const auto bucket = [](float similarity) { return std::lround(similarity / 0.05f); };
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const PendingReplacement& a, const PendingReplacement& b) {
                     if (bucket(a.similarity) != bucket(b.similarity))
                       return bucket(a.similarity) > bucket(b.similarity);
                     if (a.candidate.spanLength != b.candidate.spanLength)
                       return a.candidate.spanLength < b.candidate.spanLength;
                     return a.similarity > b.similarity;
                   });
  PendingReplacementArbitration arbitration;
  std::set<std::int64_t> occupied = occupiedIndices;
  for (auto& entry : sorted) {
    const bool overlaps = std::any_of(entry.candidate.spanIndices.begin(), entry.candidate.spanIndices.end(),
                                      [&](std::int64_t index) { return occupied.contains(index); });
    // A loser occupies nothing, so its other words stay free: with {1, 2}, {2, 3} and {3} in rank
    // order, the first and third are accepted. A loser without an id is dropped unrecorded.
    if (overlaps) {
      if (entry.candidateID) arbitration.supersededCandidateIDs.insert(*entry.candidateID);
      continue;
    }
    // Has to come before the move below, which empties the entry's span.
    occupied.insert(entry.candidate.spanIndices.begin(), entry.candidate.spanIndices.end());
    arbitration.accepted.push_back(std::move(entry));
  }
  return arbitration;
}

void reconcileLegacyOutcomes(std::vector<CandidateEvidence>& candidates,
                             const std::set<std::int64_t>& appliedIDs) {
  for (auto& candidate : candidates) {
    // Entries that failed or were not compared keep the outcome set at recording.
    if (!candidate.comparisonPassed) continue;
    candidate.legacyOutcome = appliedIDs.contains(candidate.candidateID)
                                  ? LegacyApplicationOutcome::applied
                                  : LegacyApplicationOutcome::supersededByOverlap;
  }
}

std::string nonNumericComparisonReason(const std::string& legacyReason, bool comparisonWasPerformed,
                                       bool comparisonPassed) {
  // The operators with their surrounding spaces are what marks a reason as quoting a comparison,
  // so the wording of reasons built elsewhere must keep that form to be recognized.
  if (legacyReason.find(" > ") == std::string::npos && legacyReason.find(" <= ") == std::string::npos)
    return legacyReason;
  if (!comparisonWasPerformed)
    return "CTC comparison unavailable: required finite score evidence was missing";
  return std::string("CTC comparison ") + (comparisonPassed ? "passed" : "rejected") +
         ": one or more finite diagnostic scores were unavailable";
}

}  // namespace rivulet
