// What a recognizer needs to rescore its transcripts against something it does not know
// itself (a custom vocabulary checked by a keyword model): the seam between the
// recognizers and vocabulary boosting, which implements it. Implementations are immutable
// and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/asr/result/TokenTiming.hpp"

namespace rivulet {

struct TranscriptRescoring {
  std::string text;                        // the transcript after the replacements
  std::vector<std::string> detectedTerms;  // every replacement proposed
  std::vector<std::string> appliedTerms;   // those applied to `text`
};

class TranscriptRescorer {
 public:
  virtual ~TranscriptRescorer() = default;
  // How many terms the rescorer knows.
  virtual std::int64_t termCount() const = 0;
  // The transcript rescored from `samples` (16 kHz mono, the audio it was recognized from),
  // or nothing when it stays as recognized. Never throws.
  virtual std::optional<TranscriptRescoring> rescoreTranscript(const std::string& text,
                                                               const std::vector<TokenTiming>& tokenTimings,
                                                               std::span<const float> samples) const = 0;
};

}  // namespace rivulet
