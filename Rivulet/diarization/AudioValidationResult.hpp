// The verdict of AudioValidation::validateAudio. A plain value.
#pragma once

#include <string>
#include <vector>

namespace rivulet {

struct AudioValidationResult {
  bool isValid = true;  // true exactly when `issues` is empty
  float durationSeconds = 0;
  std::vector<std::string> issues;  // in the order they were found
};

}  // namespace rivulet
