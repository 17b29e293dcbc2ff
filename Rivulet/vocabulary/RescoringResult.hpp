// What a rescoring pass returns: the rescored text and one record per applied replacement.
// Plain values.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rivulet {

struct RescoringResult {
  std::string originalWord;  // the replaced span's words joined by single spaces
  float originalScore = 0;   // its constrained CTC score
  std::optional<std::string> replacementWord;
  std::optional<float> replacementScore;  // the term's score with the boost added
  bool shouldReplace = false;
  std::string reason;
};

struct RescoreOutput {
  std::string text;  // the words after replacement, empty ones dropped, joined by spaces
  std::vector<RescoringResult> replacements;  // in the order applied
  bool wasModified = false;                   // replacements is not empty
};

}  // namespace rivulet
