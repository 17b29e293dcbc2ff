// The outcome of checking whether a speaker may be created: the speaker's fields, or the
// reason it may not. Plain values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Date.hpp"

namespace rivulet {

struct SpeakerCreationParams {
  std::string id;
  std::string name;  // "Speaker <id>" when none was given
  float duration = 0;
  std::vector<float> embedding;
  platform::Date createdAt;
  platform::Date updatedAt;
};

struct SpeakerCreationResult {
  std::optional<SpeakerCreationParams> success;  // set exactly when the check passed
  std::string failureReason;                     // empty on success

  bool succeeded() const { return success.has_value(); }
};

}  // namespace rivulet
