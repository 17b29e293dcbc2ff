// The ids of the Whisper special tokens, resolved once from a tokenizer's vocabulary. A plain
// value; thread-compatible.
#pragma once

#include <cstdint>

namespace susurra {

struct SpecialTokens {
  std::int64_t endToken = 50257;
  std::int64_t englishToken = 50259;
  std::int64_t noSpeechToken = 50362;
  std::int64_t noTimestampsToken = 50363;
  // The end-of-text id itself: every id at or above it is special.
  std::int64_t specialTokenBegin = 50257;
  std::int64_t startOfPreviousToken = 50361;
  std::int64_t startOfTranscriptToken = 50258;
  std::int64_t timeTokenBegin = 50364;
  std::int64_t transcribeToken = 50359;
  std::int64_t translateToken = 50358;
  std::int64_t whitespaceToken = 220;

  bool operator==(const SpecialTokens&) const = default;
};

}  // namespace susurra
