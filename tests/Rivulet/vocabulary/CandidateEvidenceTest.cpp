/*
 * Checks how competing replacements are settled and how each scored candidate is kept as evidence.
 * Arbitration takes proposals plus the word indices already occupied, and splits them into
 * accepted entries and superseded ids. Recording appends a candidate to a collector, whose base
 * text, words and byte ranges must be filled in beforehand, and returns its index there.
 * Reconciliation later uses such indices to correct the recorded outcomes once overlaps are
 * settled.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Rivulet/vocabulary/CandidateEvidence.hpp"

namespace rivulet {
namespace {

// The span length is derived from the indices, so the two cannot disagree. The entry is marked as
// a replacement, which leaves arbitration to decide on overlap and rank.
PendingReplacement pendingOver(std::vector<std::int64_t> indices, float similarity, std::int64_t id) {
  PendingReplacement entry;
  entry.candidateID = id;
  entry.candidate.spanIndices = indices;
  entry.candidate.spanLength = static_cast<std::int64_t>(indices.size());
  entry.similarity = similarity;
  entry.result.shouldReplace = true;
  return entry;
}

// Keeps the order of acceptance, so a comparison with its result checks rank as well as
// membership. Each entry must carry an id, as it is dereferenced unchecked.
std::vector<std::int64_t> acceptedIDs(const PendingReplacementArbitration& arbitration) {
  std::vector<std::int64_t> ids;
  for (const auto& entry : arbitration.accepted) ids.push_back(*entry.candidateID);
  return ids;
}

TEST(CandidateEvidenceTest, ArbitrationPrefersBucketThenShortSpanThenSimilarity) {
  const struct {
    std::vector<PendingReplacement> pending;
    std::set<std::int64_t> occupied;
    std::vector<std::int64_t> accepted;
    std::set<std::int64_t> superseded;
  } cases[] = {
      // 0.91 and 0.89 share bucket 18: the one-word span wins.
      {{pendingOver({3, 4}, 0.89f, 0), pendingOver({3}, 0.91f, 1)}, {}, {1}, {0}},
      // 0.93 is bucket 19, above 0.90's bucket 18: the longer span wins.
      {{pendingOver({3}, 0.90f, 0), pendingOver({3, 4}, 0.93f, 1)}, {}, {1}, {0}},
      {{pendingOver({3}, 0.80f, 0), pendingOver({3}, 0.81f, 1)}, {}, {1}, {0}},
      {{pendingOver({3}, 0.80f, 0), pendingOver({3}, 0.80f, 1)}, {}, {0}, {1}},  // full tie: proposal order
      {{pendingOver({1}, 0.60f, 0), pendingOver({5}, 0.95f, 1)}, {}, {1, 0}, {}},
      {{pendingOver({2, 3}, 0.99f, 0), pendingOver({4}, 0.6f, 1)}, {3}, {1}, {0}},
  };
  for (const auto& c : cases) {
    // Proposals on separate words are both accepted, listed best first: 0.95 on word 5 comes
    // before 0.60 on word 1, hence {1, 0}. An occupied word outweighs any score: with word 3
    // taken, the 0.99 span over words 2 and 3 is superseded while 0.6 on word 4 passes.
    const auto arbitration = arbitratePendingReplacements(c.pending, c.occupied);
    EXPECT_EQ(acceptedIDs(arbitration), c.accepted);
    EXPECT_EQ(arbitration.supersededCandidateIDs, c.superseded);
  }
}

TEST(CandidateEvidenceTest, RecordsScoresRangesAndOutcomes) {
  CandidateEvidenceCollector collector;
  collector.baseText = "the cooper netties, ok";
  collector.baseWords = {"the", "cooper", "netties,", "ok"};
  collector.baseWordUTF8Ranges =
      VocabularyText::alignBaseWordsToUTF8Ranges(collector.baseText, collector.baseWords);

  CTCMatchCandidate candidate;
  candidate.originalPhrase = "cooper netties,";
  candidate.vocabTerm = "Kubernetes";
  candidate.spanIndices = {1, 2};
  candidate.spanLength = 2;
  candidate.spanStartTime = 0.5;
  candidate.spanEndTime = std::numeric_limits<double>::infinity();
  CTCMatchResult passed;
  passed.shouldReplace = true;
  passed.comparisonWasPerformed = true;
  passed.rawVocabularyCTCScore = -0.4f;
  passed.rawOriginalCTCScore = -3.0f;
  passed.effectiveBoost = 4.5f;
  passed.reason = "CTC-vs-CTC (multi-word): 'Kubernetes'=4.10 > 'cooper netties,'=-3.00";
  // Without a collector nothing is recorded and no index comes back; the same call with one
  // returns 0, the first position.
  EXPECT_EQ(recordCandidateEvidence(candidate, passed, nullptr), std::nullopt);
  EXPECT_EQ(recordCandidateEvidence(candidate, passed, &collector), 0);

  CTCMatchResult missingScore = passed;
  missingScore.rawOriginalCTCScore.reset();
  candidate.spanIndices = {1, 3};  // not a run
  EXPECT_EQ(recordCandidateEvidence(candidate, missingScore, &collector), 1);
  CTCMatchResult none;
  none.reason = "No tokenizer available";
  EXPECT_EQ(recordCandidateEvidence(candidate, none, &collector), 2);

  const auto& first = collector.candidates[0];
  // Ranges are half-open: words 1 and 2 give {1, 3}. In bytes, "cooper" starts at 4 after "the ",
  // and "netties" ends at 18, where the comma stands.
  EXPECT_EQ(first.wordRange, (IndexRange{1, 3}));
  EXPECT_EQ(first.baseTextUTF8Range, (VocabularyText::ByteRange{4, 18}));  // without the comma
  EXPECT_EQ(first.startTime, 0.5);
  // The infinite end time is dropped rather than stored, while the finite start time survives.
  EXPECT_EQ(first.endTime, std::nullopt);
  EXPECT_EQ(first.legacyOutcome, LegacyApplicationOutcome::applied);
  EXPECT_EQ(first.reason, passed.reason);
  const auto& second = collector.candidates[1];
  // Indices {1, 3} skip word 2, so no single range covers them: the word range falls back to empty
  // and the byte range to unset.
  EXPECT_EQ(second.wordRange, (IndexRange{0, 0}));
  EXPECT_EQ(second.baseTextUTF8Range, std::nullopt);
  EXPECT_EQ(second.reason, "CTC comparison passed: one or more finite diagnostic scores were unavailable");
  EXPECT_EQ(collector.candidates[2].legacyOutcome, LegacyApplicationOutcome::unavailableEvidence);
  EXPECT_EQ(collector.candidates[2].reason, "No tokenizer available");

  // The set holds the ids that were accepted. Candidate 0 is missing from it and turns from
  // applied to superseded; candidate 2 is missing too but keeps its outcome, since it had no
  // comparison to lose.
  reconcileLegacyOutcomes(collector.candidates, {1});
  EXPECT_EQ(collector.candidates[0].legacyOutcome, LegacyApplicationOutcome::supersededByOverlap);
  EXPECT_EQ(collector.candidates[1].legacyOutcome, LegacyApplicationOutcome::applied);
  EXPECT_EQ(collector.candidates[2].legacyOutcome, LegacyApplicationOutcome::unavailableEvidence);
}

TEST(CandidateEvidenceTest, NonNumericReasons) {
  EXPECT_EQ(nonNumericComparisonReason("No tokenizer available", false, false), "No tokenizer available");
  // A reason that quotes scores is replaced by fixed wording, whereas one without numbers passes
  // through. The first flag decides here between "unavailable" and "rejected".
  EXPECT_EQ(nonNumericComparisonReason("'a'=1.00 <= 'b'=2.00", false, false),
            "CTC comparison unavailable: required finite score evidence was missing");
  EXPECT_EQ(nonNumericComparisonReason("'a'=1.00 <= 'b'=2.00", true, false),
            "CTC comparison rejected: one or more finite diagnostic scores were unavailable");
}

}  // namespace
}  // namespace rivulet
