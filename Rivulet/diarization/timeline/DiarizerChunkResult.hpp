// One chunk of model output for a timeline: finalized frames that never change and the
// tentative tail after them, frame-major (slot s of frame f at f × numSpeakers + s). A value.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet {

struct DiarizerChunkResult {
  std::int64_t startFrame = 0;  // carried through; the timeline places chunks at its own cursor
  std::vector<float> finalizedPredictions;
  std::int64_t finalizedFrameCount = 0;
  std::vector<float> tentativePredictions;
  std::int64_t tentativeFrameCount = 0;

  std::int64_t tentativeStartFrame() const { return startFrame + finalizedFrameCount; }
  // The value of a slot in a frame relative to the chunk; 0 outside the chunk or the slots.
  float probability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const {
    return lookup(finalizedPredictions, finalizedFrameCount, speaker, frame, numSpeakers);
  }
  float tentativeProbability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const {
    return lookup(tentativePredictions, tentativeFrameCount, speaker, frame, numSpeakers);
  }

 private:
  static float lookup(const std::vector<float>& values, std::int64_t frames, std::int64_t speaker,
                      std::int64_t frame, std::int64_t numSpeakers) {
    if (frame < 0 || frame >= frames || speaker < 0 || speaker >= numSpeakers) return 0;
    const auto at = static_cast<std::size_t>(frame * numSpeakers + speaker);
    return at < values.size() ? values[at] : 0.0f;
  }
};

}  // namespace rivulet
