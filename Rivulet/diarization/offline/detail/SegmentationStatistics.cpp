/*
 * Accumulates counters and sums frame by frame in addFrame and turns them into ratios and averages
 * in lines, which changes nothing. Two notions of speech are kept apart: the mask decision passed
 * in by the caller, and a winning class other than entry 0.
 */
#include "Rivulet/diarization/offline/detail/SegmentationStatistics.hpp"

#include <algorithm>

#include "Rivulet/core/DecimalText.hpp"

namespace rivulet::offline_detail {

// winner must not be negative, and the entry it is capped to must exist in probabilities, since
// both are used as indices unchecked.
void SegmentationStatistics::addFrame(std::span<const float> probabilities, std::int64_t winner,
                                      bool maskSpeech) {
  // A shorter span adds only to the sums it has values for, and classes past the eighth are not
  // summed.
  const std::size_t counted = std::min(kClasses, probabilities.size());
  for (std::size_t c = 0; c < counted; ++c) probabilitySums_[c] += probabilities[c];
  if (winner < static_cast<std::int64_t>(kClasses)) ++winnerCounts_[static_cast<std::size_t>(winner)];
  if (maskSpeech) ++maskSpeechFrames_;

  // Entry 0 is the only powerset entry without a speaker.
  const auto entry = static_cast<std::size_t>(std::min<std::int64_t>(winner, kClasses - 1));
  if (entry == 0) return;
  const float winning = probabilities[entry];
  ++speechFrames_;
  winningSum_ += winning;
  // The minimum starts at 1 and the maximum at 0, so the first speech frame's probability sets
  // both.
  winningMin_ = std::min(winningMin_, winning);
  winningMax_ = std::max(winningMax_, winning);
  emptyClassSum_ += probabilities[0];
  // The counts are cumulative: a probability of 0.96 raises the five counters from 0.5 to 0.95.
  for (std::size_t i = 0; i < kThresholds.size(); ++i)
    if (winning >= kThresholds[i]) ++reached_[i];
}

std::vector<std::string> SegmentationStatistics::lines(std::int64_t maskFrames, double frameDuration) const {
  std::vector<std::string> out;
  std::int64_t total = 0;
  for (const std::int64_t count : winnerCounts_) total += count;
  // The guard avoids dividing by zero. With 100 winners, 60 of them entry 0, the ratio is 0.400.
  if (total > 0) {
    const auto frames = static_cast<double>(total);
    out.push_back("Segmentation histogram: speechFrames=" + std::to_string(total - winnerCounts_[0]) +
                  " totalFrames=" + std::to_string(total) +
                  " speechRatio=" + fixedDecimals(static_cast<double>(total - winnerCounts_[0]) / frames, 3) +
                  " avgNonSpeechProb=" + fixedDecimals(probabilitySums_[0] / frames, 3));
  }
  if (maskFrames > 0) {
    out.push_back("Segmentation mask speech frames = " + std::to_string(maskSpeechFrames_) + " / " +
                  std::to_string(maskFrames) + " (ratio=" +
                  fixedDecimals(static_cast<double>(maskSpeechFrames_) / static_cast<double>(maskFrames), 3) +
                  ", speechSeconds≈" +
                  fixedDecimals(frameDuration * static_cast<double>(maskSpeechFrames_), 1) + "s)");
  }
  if (speechFrames_ > 0) {
    const auto frames = static_cast<double>(speechFrames_);
    out.push_back("Winning speaker probability stats: count=" + std::to_string(speechFrames_) +
                  ", avg=" + fixedDecimals(winningSum_ / frames, 3) +
                  ", min=" + fixedDecimals(winningMin_, 3) + ", max=" + fixedDecimals(winningMax_, 3));
    std::string distribution = "Winning probability distribution ";
    for (std::size_t i = 0; i < kThresholds.size(); ++i) {
      distribution += (i ? ", " : "") + std::string("≥") + fixedDecimals(kThresholds[i], 3) + ":" +
                      std::to_string(reached_[i]);
    }
    out.push_back(std::move(distribution));
    out.push_back("Empty-class probability on speech frames: avg=" +
                  fixedDecimals(emptyClassSum_ / frames, 3));
  }
  return out;
}

}  // namespace rivulet::offline_detail
