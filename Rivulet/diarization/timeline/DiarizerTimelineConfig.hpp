// How a diarizer timeline turns probabilities into segments: the speaker slots and frame
// length, the hysteresis thresholds, pads and minimum lengths of its segment builder, how
// many finalized frames it stores and whether speaker records keep segments. A value.
#pragma once

#include <cstdint>
#include <optional>

#include "Rivulet/diarization/timeline/DiarizerActivityType.hpp"

namespace rivulet {

struct DiarizerTimelineConfig {
  std::int64_t numSpeakers = 1;
  float frameDurationSeconds = 0.08f;
  float onsetThreshold = 0.5f;   // a silent slot turns on strictly above it
  float offsetThreshold = 0.5f;  // a speaking slot stays on at or above it
  std::int64_t onsetPadFrames = 0;
  std::int64_t offsetPadFrames = 0;
  std::int64_t minFramesOn = 0;   // shorter runs are dropped
  std::int64_t minFramesOff = 0;  // gaps of at most this many frames between padded runs are merged
  std::optional<std::int64_t> maxStoredFrames;  // absent: every finalized frame is kept
  DiarizerActivityType activityType = DiarizerActivityType::sigmoids;
  bool storeSegments = true;

  // The neutral preset: thresholds 0.5, no pads, no minimums, everything stored.
  static DiarizerTimelineConfig defaults(std::int64_t numSpeakers, float frameDurationSeconds);
  // The Sortformer diarizers' preset: the neutral one for 4 slots of 0.08 s.
  static const DiarizerTimelineConfig& sortformerDefault();

  // The frame fields as seconds. The setters round half away from zero and throw
  // DiarizerTimelineError (invalidConfiguration) for a value that is no finite frame count.
  float onsetPadSeconds() const { return frameDurationSeconds * static_cast<float>(onsetPadFrames); }
  float offsetPadSeconds() const { return frameDurationSeconds * static_cast<float>(offsetPadFrames); }
  float minDurationOn() const { return frameDurationSeconds * static_cast<float>(minFramesOn); }
  float minDurationOff() const { return frameDurationSeconds * static_cast<float>(minFramesOff); }
  void setOnsetPadSeconds(float seconds);
  void setOffsetPadSeconds(float seconds);
  void setMinDurationOn(float seconds);
  void setMinDurationOff(float seconds);

  // Throws DiarizerTimelineError (invalidConfiguration) unless there is at least one slot, a
  // positive finite frame length, and no negative pad, minimum or storage bound.
  void validate() const;
};

}  // namespace rivulet
