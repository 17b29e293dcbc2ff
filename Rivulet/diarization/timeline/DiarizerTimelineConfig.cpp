/*
 * Fills in and checks the numbers a diarizer timeline is built from. The setters take seconds but
 * store whole frames, converted with the frame length set at that moment, so frameDurationSeconds
 * has to be right before they are called. They let negative frame counts through; validate refuses
 * those, and the setters do not call it.
 */
#include "Rivulet/diarization/timeline/DiarizerTimelineConfig.hpp"

#include <cmath>
#include <string>

#include "Rivulet/diarization/timeline/DiarizerTimelineError.hpp"
#include "Rivulet/diarization/timeline/detail/FrameRounding.hpp"

namespace rivulet {

DiarizerTimelineConfig DiarizerTimelineConfig::defaults(std::int64_t numSpeakers,
                                                        float frameDurationSeconds) {
  DiarizerTimelineConfig config;
  config.numSpeakers = numSpeakers;
  config.frameDurationSeconds = frameDurationSeconds;
  return config;
}

const DiarizerTimelineConfig& DiarizerTimelineConfig::sortformerDefault() {
  // Built once, on first use, and shared by reference; copy it to change a field.
  static const DiarizerTimelineConfig config = defaults(4, 0.08f);
  return config;
}

void DiarizerTimelineConfig::setOnsetPadSeconds(float seconds) {
  // With 0.08 s frames, 0.1 s is 1.25 frames and is stored as 1, so onsetPadSeconds reads back
  // 0.08.
  onsetPadFrames = detail::framesFromSeconds(seconds, frameDurationSeconds);
}
void DiarizerTimelineConfig::setOffsetPadSeconds(float seconds) {
  offsetPadFrames = detail::framesFromSeconds(seconds, frameDurationSeconds);
}
void DiarizerTimelineConfig::setMinDurationOn(float seconds) {
  minFramesOn = detail::framesFromSeconds(seconds, frameDurationSeconds);
}
void DiarizerTimelineConfig::setMinDurationOff(float seconds) {
  minFramesOff = detail::framesFromSeconds(seconds, frameDurationSeconds);
}

void DiarizerTimelineConfig::validate() const {
  auto refuse = [](const std::string& why) { throw DiarizerTimelineError::invalidConfiguration(why); };
  if (numSpeakers < 1) refuse("the speaker count must be at least 1, not " + std::to_string(numSpeakers));
  // The negated comparison also catches not-a-number, which a test for <= 0 would let through.
  if (!(frameDurationSeconds > 0) || !std::isfinite(frameDurationSeconds)) {
    refuse("the frame duration must be positive, not " + std::to_string(frameDurationSeconds));
  }
  if (onsetPadFrames < 0 || offsetPadFrames < 0) refuse("pads must not be negative");
  if (minFramesOn < 0 || minFramesOff < 0) refuse("minimum lengths must not be negative");
  if (maxStoredFrames && *maxStoredFrames < 0) refuse("the stored frame bound must not be negative");
}

}  // namespace rivulet
