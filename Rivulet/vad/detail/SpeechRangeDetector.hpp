// Speech ranges from per-window Silero probabilities (4096 samples a window): hysteresis
// between the speech and the silence threshold, a minimum silence to end speech, a minimum
// speech to keep it, over-long speech split at the best silence inside it, then padding that
// shares a short gap between neighbours. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Rivulet/vad/VadSegmentationConfig.hpp"

namespace rivulet::detail {

struct SpeechRange {
  std::int64_t start = 0;  // samples
  std::int64_t end = 0;

  friend bool operator==(const SpeechRange&, const SpeechRange&) = default;
};

// The same decisions window by window, for audio whose length is known only at its end:
// holds the detector's state and the speeches found, never the probabilities.
class SpeechRangeDetector {
 public:
  // `config` must be valid.
  SpeechRangeDetector(float positive, float negative, const VadSegmentationConfig& config);

  // The probability of the next window.
  void add(float probability);
  // The ranges of speech in audio of `audioLength` samples whose windows were added; the
  // detector is spent.
  std::vector<SpeechRange> finish(std::int64_t audioLength);

 private:
  struct CandidateSilence {  // a silence inside a speech where an over-long speech may be split
    std::int64_t start = 0;
    std::int64_t duration = 0;
    float minProbability = 0.0f;  // lowest probability among its silent windows
  };

  void clearPending();
  void silence(std::int64_t cur, float p);
  void endIfSilentLongEnough(std::int64_t cur);
  void split(std::int64_t cur, float p);
  void pad(std::int64_t length);
  std::optional<CandidateSilence> chooseSplit() const;

  float positive_;
  float negative_;
  VadSegmentationConfig config_;
  VadSegmentationConfig::Samples samples_;
  std::int64_t windows_ = 0;
  bool triggered_ = false;
  std::int64_t speechStart_ = 0;
  std::optional<std::int64_t> tempEnd_;
  std::optional<float> lowest_;
  std::vector<CandidateSilence> candidates_;
  std::vector<SpeechRange> speeches_;
};

// The ranges of speech in audio of `audioLength` samples whose window i (samples 4096·i to
// 4096·i + 4095) has probabilities[i]. A window at or above `positive` is speech, one below
// `negative` silence; one between them changes nothing. Every range lies inside the audio and
// is not empty. `config` must be valid.
std::vector<SpeechRange> detectSpeechSampleRanges(std::span<const float> probabilities,
                                                  std::int64_t audioLength, float positive, float negative,
                                                  const VadSegmentationConfig& config);

}  // namespace rivulet::detail
