// What the segmentation stage counts over every frame of a run, only to describe the run in
// its debug lines: class winners, speech by the mask and by the winning class, how sure the
// winning class was and how much probability the empty class kept on speech frames.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rivulet::offline_detail {

class SegmentationStatistics {
 public:
  // One frame: its probabilities over all classes, the winning class and whether its speech
  // probability reached the onset threshold. Classes above the powerset's eight count as
  // the last entry for speech and its probability, never as winners.
  void addFrame(std::span<const float> probabilities, std::int64_t winner, bool maskSpeech);

  // The summary lines in order, each only when it has frames to describe: the winner
  // histogram, the mask's speech frames out of `maskFrames`, the winning probability and its
  // distribution, the empty class on speech frames.
  std::vector<std::string> lines(std::int64_t maskFrames, double frameDuration) const;

 private:
  static constexpr std::size_t kClasses = 8;
  static constexpr std::array<float, 9> kThresholds = {0.5F,  0.7F,  0.8F,   0.9F,  0.95F,
                                                       0.98F, 0.99F, 0.995F, 0.999F};

  std::array<std::int64_t, kClasses> winnerCounts_{};
  std::array<double, kClasses> probabilitySums_{};
  std::int64_t maskSpeechFrames_ = 0;
  std::int64_t speechFrames_ = 0;
  double winningSum_ = 0;
  float winningMin_ = 1.0F;
  float winningMax_ = 0.0F;
  double emptyClassSum_ = 0;
  std::array<std::int64_t, kThresholds.size()> reached_{};
};

}  // namespace rivulet::offline_detail
