// One emitted token with its place in the audio. A plain immutable value.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace rivulet {

struct TokenTiming {
  // The token's text; a leading space or U+2581 opens a new word.
  std::string token;
  std::int64_t tokenId = 0;
  double startTime = 0;  // seconds from the start of the audio
  double endTime = 0;
  float confidence = 0;  // 0 to 1

  friend bool operator==(const TokenTiming&, const TokenTiming&) = default;
};

// {"token", "tokenId", "startTime", "endTime", "confidence"}, all required when reading;
// unknown keys are ignored. Reading throws nlohmann::json's errors.
void to_json(nlohmann::ordered_json& json, const TokenTiming& timing);
void from_json(const nlohmann::ordered_json& json, TokenTiming& timing);

}  // namespace rivulet
