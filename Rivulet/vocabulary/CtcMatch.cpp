#include "Rivulet/vocabulary/CtcMatch.hpp"

namespace rivulet {

CTCMatchCandidate makeCandidate(SpanProposal proposal, const std::vector<RescorerWordTiming>& timings) {
  CTCMatchCandidate candidate;
  candidate.origin = proposal.origin;
  candidate.originalPhrase = std::move(proposal.originalPhrase);
  candidate.vocabTerm = std::move(proposal.vocabTerm);
  candidate.matchedAlias = std::move(proposal.matchedAlias);
  candidate.vocabTokens = std::move(proposal.vocabTokens);
  candidate.similarity = proposal.similarity;
  candidate.spanLength = static_cast<std::int64_t>(proposal.spanIndices.size());
  candidate.tokenRange = tokenRangeOfSpan(proposal.spanIndices, timings);
  candidate.spanStartTime = timings[static_cast<std::size_t>(proposal.spanIndices.front())].startTime;
  candidate.spanEndTime = timings[static_cast<std::size_t>(proposal.spanIndices.back())].endTime;
  candidate.spanIndices = std::move(proposal.spanIndices);
  return candidate;
}

std::string rawValue(CandidateOrigin origin) {
  switch (origin) {
    case CandidateOrigin::wordCentric:
      return "wordCentric";
    case CandidateOrigin::termCentricSingleWord:
      return "termCentricSingleWord";
    case CandidateOrigin::termCentricMultiWord:
      return "termCentricMultiWord";
    case CandidateOrigin::spotterRescue:
      return "spotterRescue";
  }
  return {};
}

}  // namespace rivulet
