// One labelled time span of a reference or a hypothesis for the error rate. A plain value,
// equal when all three fields are.
#pragma once

#include <string>

namespace rivulet {

struct DERSpeakerSegment {
  std::string speaker;  // compared as exact text
  double start = 0;     // seconds
  double end = 0;

  friend bool operator==(const DERSpeakerSegment&, const DERSpeakerSegment&) = default;
};

}  // namespace rivulet
