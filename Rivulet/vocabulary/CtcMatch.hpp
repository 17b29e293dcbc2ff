// A proposed replacement of a transcript span by a vocabulary term, and the verdict of the
// acoustic comparison on it. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/vocabulary/RescorerWordTiming.hpp"

namespace rivulet {

enum class CandidateOrigin { wordCentric, termCentricSingleWord, termCentricMultiWord, spotterRescue };

std::string rawValue(CandidateOrigin origin);

struct CTCMatchCandidate {
  CandidateOrigin origin = CandidateOrigin::wordCentric;
  std::string originalPhrase;  // the span's words as they stand, joined by single spaces
  std::string vocabTerm;       // the term's canonical text
  std::optional<std::string> matchedAlias;
  std::vector<std::int64_t> vocabTokens;
  float similarity = 0;
  std::int64_t spanLength = 0;
  std::vector<std::int64_t> spanIndices;  // ascending, consecutive
  std::optional<IndexRange> tokenRange;
  double spanStartTime = 0;
  double spanEndTime = 0;
};

// What the passes propose: the span of transcript words `spanIndices` (ascending,
// consecutive, not empty) replaced by `vocabTerm`, with the span's token range and times
// taken from the words' timings.
struct SpanProposal {
  CandidateOrigin origin = CandidateOrigin::wordCentric;
  std::string originalPhrase;
  std::string vocabTerm;
  std::optional<std::string> matchedAlias;
  std::vector<std::int64_t> vocabTokens;
  float similarity = 0;
  std::vector<std::int64_t> spanIndices;
};
CTCMatchCandidate makeCandidate(SpanProposal proposal, const std::vector<RescorerWordTiming>& timings);

struct CTCMatchResult {
  bool shouldReplace = false;
  bool comparisonWasPerformed = false;
  float originalScore = 0;      // -inf when the original words were not scored
  float boostedVocabScore = 0;  // the term's score plus the boost (the bare score without comparison)
  std::optional<float> rawVocabularyCTCScore;  // each absent when not finite
  std::optional<float> rawOriginalCTCScore;
  std::optional<float> effectiveBoost;
  std::string replacement;  // the text that takes the span's place
  std::string reason;
};

}  // namespace rivulet
