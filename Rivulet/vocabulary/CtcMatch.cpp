#include "Rivulet/vocabulary/CtcMatch.hpp"

namespace rivulet {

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
