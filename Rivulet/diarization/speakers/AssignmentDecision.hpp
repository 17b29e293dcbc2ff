// Whether a segment joins a speaker and may refine it, with why. A plain value.
#pragma once

#include <string>

namespace rivulet {

struct AssignmentDecision {
  bool shouldAssign = false;
  bool shouldUpdate = false;
  float confidence = 0;  // 1 - distance, in every outcome
  // "Very high confidence match", "Sufficient confidence and duration", "Distance too far"
  // or "Duration too short".
  std::string reason;
};

}  // namespace rivulet
