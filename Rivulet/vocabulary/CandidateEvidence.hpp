// The record of every candidate the rescorer compared, and the arbitration that decides
// between overlapping winners. Plain values and pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Rivulet/vocabulary/CtcMatch.hpp"
#include "Rivulet/vocabulary/VocabularyText.hpp"

namespace rivulet {

enum class LegacyApplicationOutcome {
  applied,
  rejectedByComparison,
  unavailableEvidence,
  supersededByOverlap
};

std::string rawValue(LegacyApplicationOutcome outcome);

struct CandidateEvidence {
  std::int64_t candidateID = 0;  // position in the collector's list
  CandidateOrigin origin = CandidateOrigin::wordCentric;
  std::string basePhrase;
  std::string canonicalTerm;
  std::optional<std::string> matchedAlias;
  float similarity = 0;
  std::optional<float> rawVocabularyCTCScore;
  std::optional<float> rawOriginalCTCScore;
  std::optional<float> effectiveBoost;
  IndexRange wordRange;  // 0..<0 when the span is not a consecutive run
  std::optional<IndexRange> tokenRange;
  std::optional<VocabularyText::ByteRange> baseTextUTF8Range;
  std::optional<double> startTime;
  std::optional<double> endTime;
  bool comparisonPassed = false;
  LegacyApplicationOutcome legacyOutcome = LegacyApplicationOutcome::unavailableEvidence;
  std::string reason;

  friend bool operator==(const CandidateEvidence&, const CandidateEvidence&) = default;
};

struct CandidateEvidenceOutput {
  std::string baseText;
  std::vector<std::string> baseWords;
  std::vector<CandidateEvidence> candidates;

  friend bool operator==(const CandidateEvidenceOutput&, const CandidateEvidenceOutput&) = default;
};

struct CandidateEvidenceCollector {
  std::string baseText;
  std::vector<std::string> baseWords;
  std::vector<std::optional<VocabularyText::ByteRange>> baseWordUTF8Ranges;
  std::vector<CandidateEvidence> candidates;
};

struct PendingReplacement {
  std::optional<std::int64_t> candidateID;
  CTCMatchCandidate candidate;
  CTCMatchResult result;
  float similarity = 0;
};

struct PendingReplacementArbitration {
  std::vector<PendingReplacement> accepted;  // in arbitration order
  std::set<std::int64_t> supersededCandidateIDs;
};

// Appends the candidate's entry and returns its id; nothing without a collector.
std::optional<std::int64_t> recordCandidateEvidence(const CTCMatchCandidate& candidate,
                                                    const CTCMatchResult& result,
                                                    CandidateEvidenceCollector* collector);

// Orders by similarity bucket (similarity / 0.05 rounded half away from zero) descending,
// then the shorter span, then the higher similarity, then proposal order; accepts each entry
// none of whose words is occupied yet.
PendingReplacementArbitration arbitratePendingReplacements(const std::vector<PendingReplacement>& pending,
                                                           const std::set<std::int64_t>& occupiedIndices);

// Passed entries become applied when their id was applied, else superseded by an overlap.
void reconcileLegacyOutcomes(std::vector<CandidateEvidence>& candidates,
                             const std::set<std::int64_t>& appliedIDs);

// The reason with its numbers replaced by a statement that scores were missing; reasons that
// quote no comparison come back unchanged.
std::string nonNumericComparisonReason(const std::string& legacyReason, bool comparisonWasPerformed,
                                       bool comparisonPassed);

}  // namespace rivulet
