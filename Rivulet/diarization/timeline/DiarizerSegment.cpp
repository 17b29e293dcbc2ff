/*
 * Builds segments from frames or from seconds and merges one into another, keeping positions as
 * whole frames so that times are derived on demand.
 */
#include "Rivulet/diarization/timeline/DiarizerSegment.hpp"

#include "Rivulet/diarization/timeline/detail/FrameRounding.hpp"

namespace rivulet {

DiarizerSegment::DiarizerSegment(std::int64_t speakerIndex, std::int64_t startFrame, std::int64_t endFrame,
                                 bool finalized, float frameDurationSeconds, float activity)
    : speakerIndex(speakerIndex),
      startFrame(startFrame),
      endFrame(endFrame),
      isFinalized(finalized),
      activity(activity),
      id_(platform::Uuid::random()),
      frameDurationSeconds_(frameDurationSeconds) {}

DiarizerSegment DiarizerSegment::fromTimes(std::int64_t speakerIndex, float startTime, float endTime,
                                           bool finalized, float frameDurationSeconds, float activity) {
  return DiarizerSegment(speakerIndex, detail::framesFromSeconds(startTime, frameDurationSeconds),
                         detail::framesFromSeconds(endTime, frameDurationSeconds), finalized,
                         frameDurationSeconds, activity);
}

// Neither slots nor overlap are checked, so the caller picks what may merge. Lengths 10 and 30
// with activities 0.5 and 0.9 give (5 + 27) / 40 = 0.8.
void DiarizerSegment::absorb(const DiarizerSegment& other) {
  // Both lengths are read before the range grows, or the weights would be those of the union. Two
  // empty ranges give activity 0 instead of dividing by zero.
  const float a = static_cast<float>(length());
  const float b = static_cast<float>(other.length());
  activity = a + b > 0 ? (activity * a + other.activity * b) / (a + b) : 0.0f;
  startFrame = other.startFrame < startFrame ? other.startFrame : startFrame;
  endFrame = other.endFrame > endFrame ? other.endFrame : endFrame;
}

}  // namespace rivulet
