// What one call of the end-of-utterance decoder found. A plain value.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet {

struct DecodeResult {
  std::vector<std::int64_t> tokenIds;     // emitted tokens, blank and end of utterance excluded
  std::vector<std::int64_t> tokenFrames;  // per token, its frame counted from the output's first
  bool eouDetected = false;               // the joint network emitted the end-of-utterance token
};

}  // namespace rivulet
