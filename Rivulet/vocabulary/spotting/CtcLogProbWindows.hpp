// The arithmetic around the keyword model's fixed 240000-sample window: log-softmax of its
// logits, cutting a padded window's frames back to the real audio, where the windows of
// long audio lie (2 s overlap) and joining their frame tables by averaging the overlapping
// frames' probabilities. Pure functions over values; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "Rivulet/vocabulary/CtcDecoding.hpp"

namespace rivulet::CtcLogProbWindows {

inline constexpr std::int64_t kSampleRate = 16000;
inline constexpr std::int64_t kWindowSamples = 240000;
inline constexpr std::int64_t kOverlapSamples = 32000;

// One computation's frames and what they cover.
struct CtcLogProbResult {
  CtcLogProbs logProbs;
  double frameDuration = 0;  // seconds per frame
  std::int64_t totalFrames = 0;
  std::int64_t audioSamplesUsed = 0;
};

// x - max - ln(sum exp(x - max)), after dividing by `temperature` when it is not 1.
std::vector<float> logSoftmax(std::span<const float> logits, float temperature = 1.0f);
// logSoftmax of every frame, then `blankBias` taken off the blank's entry when it is not 0
// and the blank lies in the frame.
CtcLogProbs applyLogSoftmax(const CtcLogProbs& rawLogits, std::int64_t blankId, float temperature,
                            float blankBias);

// The first ceil(realSamples / (240000 / rows)) rows (at least one), or all of them when the
// window is full or the table empty.
CtcLogProbs trimLogProbs(CtcLogProbs logProbs, std::int64_t realSamples);

// [start, end) of each window over `sampleCount` samples, one every 208000 samples, the
// last one reaching the end.
std::vector<std::pair<std::int64_t, std::int64_t>> windowRanges(std::int64_t sampleCount);

// The windows' tables joined: the first window with frames gives the frame duration; each
// later window's first rows are averaged in the probability domain into the last
// min(rows so far, 2 s of frames) rows and the rest appended. Windows without frames add
// nothing; when the windows before the first one with frames gave none, their span is kept
// as frames certain of the blank (`blankId`) so later frames stay at their times. Empty
// when no window has frames.
CtcLogProbResult mergeWindows(const std::vector<CtcLogProbResult>& windows,
                              const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges,
                              std::int64_t sampleCount, std::int64_t blankId);

}  // namespace rivulet::CtcLogProbWindows
