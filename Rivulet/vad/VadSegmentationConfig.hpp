// How speech is cut out of the Silero probabilities, by the streaming detector and the
// segmenter: minimum speech and silence, padding, the longest speech before it is split and
// how the split point is chosen, and the negative (silence) threshold. Plain value; an
// operation given an invalid one refuses it with VadSegmentationConfigError.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace rivulet {

struct VadSegmentationConfig {
  double minSpeechDuration = 0.15;   // seconds; shorter speech is dropped
  double minSilenceDuration = 0.75;  // seconds of silence that end a speech
  double maxSpeechDuration = 14.0;   // seconds; longer speech is split; infinity: no limit
  double speechPadding = 0.1;        // seconds added before and after each speech
  // A candidate silence qualifies for a split when its lowest probability is at most this.
  float silenceThresholdForSplit = 0.3f;
  // Probability below which a window is silence; absent: derived from the speech threshold.
  std::optional<float> negativeThreshold;
  float negativeThresholdOffset = 0.15f;
  // Seconds a silence inside a speech must exceed to become a split candidate.
  double minSilenceAtMaxSpeech = 0.098;
  // When no candidate qualifies by probability: split at the longest (true) or the latest.
  bool useMaxPossibleSilenceAtMaxSpeech = true;

  static VadSegmentationConfig defaults() { return {}; }

  // Throws VadSegmentationConfigError naming the first setting out of range: durations and
  // the offset below 0, NaN or infinite (only maxSpeechDuration may be +infinity, and it must
  // be above 0), thresholds outside 0...1, or a duration too long to count in samples.
  void validate() const;

  // The speech threshold: the base threshold, or negativeThreshold + offset (at most 1).
  float positiveThreshold(float baseThreshold) const;
  // negativeThreshold when present, else max(base − offset, 0.01).
  float effectiveNegativeThreshold(float baseThreshold) const;

  // The durations in samples at 16 kHz, cut toward zero.
  struct Samples {
    std::int64_t minSpeech = 0;
    std::int64_t padding = 0;
    std::int64_t minSilence = 0;
    std::int64_t minSilenceAtMaxSpeech = 0;
    // maxSpeechDuration less one chunk and twice the padding, at least 0; absent: no limit.
    std::optional<std::int64_t> maxSpeech;
  };
  Samples samples() const;
};

}  // namespace rivulet
