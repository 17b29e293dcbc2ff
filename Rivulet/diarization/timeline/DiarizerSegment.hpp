// One speaker's turn in a diarizer timeline: a range of model frames [start, end) with the
// mean activity over the frames the speaker was on. Frames count from the start of the
// session (or the timeline's last reset) and are not clamped, so padding may give a negative
// start. A value; every constructor makes a new id.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Uuid.hpp"

namespace rivulet {

class DiarizerSegment {
 public:
  DiarizerSegment(std::int64_t speakerIndex, std::int64_t startFrame, std::int64_t endFrame, bool finalized,
                  float frameDurationSeconds, float activity);

  // Frames from seconds, rounded half away from zero. Throws DiarizerTimelineError
  // (invalidConfiguration) when a quotient is not finite or does not fit a 64-bit frame.
  static DiarizerSegment fromTimes(std::int64_t speakerIndex, float startTime, float endTime, bool finalized,
                                   float frameDurationSeconds, float activity);

  const platform::Uuid& id() const { return id_; }
  std::int64_t speakerIndex = 0;
  std::int64_t startFrame = 0;
  std::int64_t endFrame = 0;
  bool isFinalized = false;
  float activity = 0;
  float frameDurationSeconds() const { return frameDurationSeconds_; }

  std::int64_t length() const { return endFrame - startFrame; }
  float startTime() const { return frameDurationSeconds_ * static_cast<float>(startFrame); }
  float endTime() const { return frameDurationSeconds_ * static_cast<float>(endFrame); }
  float duration() const { return frameDurationSeconds_ * static_cast<float>(endFrame - startFrame); }
  std::string speakerLabel() const { return "Speaker " + std::to_string(speakerIndex); }

  // Ranges that only touch count as overlapping.
  bool overlaps(const DiarizerSegment& other) const {
    return endFrame >= other.startFrame && other.endFrame >= startFrame;
  }
  // Takes the union of both ranges and the length-weighted mean of both activities.
  void absorb(const DiarizerSegment& other);
  void extendEnd(std::int64_t frame) { endFrame = frame > endFrame ? frame : endFrame; }
  void extendStart(std::int64_t frame) { startFrame = frame < startFrame ? frame : startFrame; }

  // Equal when start, end and slot are; id, flag and activity are not compared.
  friend bool operator==(const DiarizerSegment& a, const DiarizerSegment& b) {
    return a.startFrame == b.startFrame && a.endFrame == b.endFrame && a.speakerIndex == b.speakerIndex;
  }
  // By start, then end, then slot.
  friend bool operator<(const DiarizerSegment& a, const DiarizerSegment& b) {
    if (a.startFrame != b.startFrame) return a.startFrame < b.startFrame;
    if (a.endFrame != b.endFrame) return a.endFrame < b.endFrame;
    return a.speakerIndex < b.speakerIndex;
  }

 private:
  platform::Uuid id_;
  float frameDurationSeconds_ = 0;
};

}  // namespace rivulet
