// One stretch of audio attributed to one speaker. Each segment gets a new random id when
// it is built. An immutable value.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Uuid.hpp"

namespace rivulet {

class TimedSpeakerSegment {
 public:
  TimedSpeakerSegment(std::string speakerId, std::vector<float> embedding, float startTimeSeconds,
                      float endTimeSeconds, float qualityScore);

  const platform::Uuid& id() const { return id_; }
  const std::string& speakerId() const { return speakerId_; }
  const std::vector<float>& embedding() const { return embedding_; }
  float startTimeSeconds() const { return start_; }
  float endTimeSeconds() const { return end_; }
  float qualityScore() const { return qualityScore_; }
  // End minus start, not clamped: negative when the end precedes the start.
  float durationSeconds() const { return end_ - start_; }

 private:
  platform::Uuid id_;
  std::string speakerId_;
  std::vector<float> embedding_;
  float start_;
  float end_;
  float qualityScore_;
};

}  // namespace rivulet
