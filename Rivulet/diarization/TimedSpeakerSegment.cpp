/*
 * Builds a segment, moving the by-value string and embedding into place; two segments built from
 * equal arguments still differ in id.
 */
#include "Rivulet/diarization/TimedSpeakerSegment.hpp"

#include <utility>

namespace rivulet {

TimedSpeakerSegment::TimedSpeakerSegment(std::string speakerId, std::vector<float> embedding,
                                         float startTimeSeconds, float endTimeSeconds, float qualityScore)
    : id_(platform::Uuid::random()),
      speakerId_(std::move(speakerId)),
      embedding_(std::move(embedding)),
      start_(startTimeSeconds),
      end_(endTimeSeconds),
      qualityScore_(qualityScore) {}

}  // namespace rivulet
