// Speech ranges from per-window Silero probabilities (4096 samples a window): hysteresis
// between the speech and the silence threshold, a minimum silence to end speech, a minimum
// speech to keep it, over-long speech split at the best silence inside it, then padding that
// shares a short gap between neighbours. Pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Rivulet/vad/VadSegmentationConfig.hpp"

namespace rivulet::detail {

struct SpeechRange {
  std::int64_t start = 0;  // samples
  std::int64_t end = 0;

  friend bool operator==(const SpeechRange&, const SpeechRange&) = default;
};

// The ranges of speech in audio of `audioLength` samples whose window i (samples 4096·i to
// 4096·i + 4095) has probabilities[i]. A window at or above `positive` is speech, one below
// `negative` silence; one between them changes nothing. Every range lies inside the audio and
// is not empty. `config` must be valid.
std::vector<SpeechRange> detectSpeechSampleRanges(std::span<const float> probabilities,
                                                  std::int64_t audioLength, float positive, float negative,
                                                  const VadSegmentationConfig& config);

}  // namespace rivulet::detail
