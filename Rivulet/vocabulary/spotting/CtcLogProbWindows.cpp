/*
 * Turns the raw per-frame class scores of a CTC model into log-probabilities and handles audio
 * longer than one window. windowRanges says which samples each window covers, applyLogSoftmax
 * normalises a window's frames through logSoftmax, trimLogProbs drops the frames that cover
 * padding, and mergeWindows joins the tables into one timeline. mergeWindows takes windows and
 * ranges as parallel lists: entry i of one describes entry i of the other. Nothing is shared
 * between calls.
 */
#include "Rivulet/vocabulary/spotting/CtcLogProbWindows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rivulet::CtcLogProbWindows {
namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();
constexpr float kLn2 = 0.6931472f;

// ln((e^a + e^b) / 2).
float logMean(float a, float b) {
  // Factoring out the larger value keeps both exponents at or below zero, so exp cannot overflow.
  // With a = 0 and b = -inf the result is ln(1 + 0) - ln 2 = -0.693, a probability of one half.
  const float m = std::max(a, b);
  // Two impossible classes stay impossible; going on would compute -inf minus -inf, which is NaN.
  if (m == kNegInf) return kNegInf;
  return m + std::log(std::exp(a - m) + std::exp(b - m)) - kLn2;
}

}  // namespace

std::vector<float> logSoftmax(std::span<const float> logits, float temperature) {
  if (logits.empty()) return {};
  std::vector<float> x(logits.begin(), logits.end());
  if (temperature != 1.0f)
    for (float& value : x) value /= temperature;
  // Subtracting the maximum makes the largest term exp(0) = 1, so large logits do not overflow.
  // Logits {0, 0} give a sum of 2 and a shift of 0.693, leaving -0.693 for each class.
  const float m = *std::max_element(x.begin(), x.end());
  float sum = 0;
  for (const float value : x) sum += std::exp(value - m);
  const float shift = m + std::log(sum);
  for (float& value : x) value -= shift;
  return x;
}

CtcLogProbs applyLogSoftmax(const CtcLogProbs& rawLogits, std::int64_t blankId, float temperature,
                            float blankBias) {
  CtcLogProbs out;
  out.reserve(rawLogits.size());
  for (const std::vector<float>& frame : rawLogits) {
    std::vector<float> row = logSoftmax(frame, temperature);
    // The bias comes after normalisation, so a biased row no longer sums to probability one. A
    // positive bias makes the blank less likely.
    if (blankBias != 0.0f && blankId >= 0 && blankId < static_cast<std::int64_t>(row.size()))
      row[static_cast<std::size_t>(blankId)] -= blankBias;
    out.push_back(std::move(row));
  }
  return out;
}

CtcLogProbs trimLogProbs(CtcLogProbs logProbs, std::int64_t realSamples) {
  const auto rows = static_cast<std::int64_t>(logProbs.size());
  if (rows == 0 || realSamples >= kWindowSamples) return logProbs;
  const double samplesPerFrame = static_cast<double>(kWindowSamples) / static_cast<double>(rows);
  const auto validFrames =
      static_cast<std::int64_t>(std::ceil(static_cast<double>(realSamples) / samplesPerFrame));
  // The lower bound keeps one frame even for zero samples. With 100 rows a frame spans 2400
  // samples, so 5000 real samples give ceil(2.08) = 3 frames.
  const std::int64_t kept = std::max<std::int64_t>(1, std::min(rows, validFrames));
  logProbs.resize(static_cast<std::size_t>(kept));
  return logProbs;
}

std::vector<std::pair<std::int64_t, std::int64_t>> windowRanges(std::int64_t sampleCount) {
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  if (sampleCount <= 0) return ranges;
  const std::int64_t stride = kWindowSamples - kOverlapSamples;
  // For 300000 samples this yields [0, 240000) and [208000, 300000). Another window starts only if
  // the current one stops short of the end, so each later window is longer than the overlap, and
  // exactly 240000 samples need just one.
  for (std::int64_t start = 0;; start += stride) {
    ranges.emplace_back(start, std::min(sampleCount, start + kWindowSamples));
    if (start + kWindowSamples >= sampleCount) break;
  }
  return ranges;
}

CtcLogProbResult mergeWindows(const std::vector<CtcLogProbResult>& windows,
                              const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges,
                              std::int64_t sampleCount, std::int64_t blankId) {
  // The frame duration is a divisor below, so the window that supplies it must have a positive
  // one.
  std::size_t first = 0;
  while (first < windows.size() && (windows[first].logProbs.empty() || windows[first].frameDuration <= 0))
    ++first;
  if (first == windows.size()) return {};
  const double frameDuration = windows[first].frameDuration;
  // The cast rounds down: at 0.3 s per frame, 2 s of overlap count as 6 frames.
  const auto overlapFrames = static_cast<std::int64_t>(
      (static_cast<double>(kOverlapSamples) / static_cast<double>(kSampleRate)) / frameDuration);

  CtcLogProbs merged;
  if (first > 0 && first < ranges.size()) {
    // The windows before gave no frames: their audio counts as silence, so the frames that
    // follow keep their place in time.
    const double seconds = static_cast<double>(ranges[first].first) / static_cast<double>(kSampleRate);
    // If the second window is the first with frames, it starts at 208000 / 16000 = 13 s, which at
    // 0.125 s per frame becomes 104 filler frames.
    const auto silent = static_cast<std::int64_t>(std::llround(seconds / frameDuration));
    const std::size_t width = windows[first].logProbs.front().size();
    std::vector<float> blank(width, kNegInf);
    if (blankId >= 0 && blankId < static_cast<std::int64_t>(width))
      blank[static_cast<std::size_t>(blankId)] = 0;
    merged.assign(static_cast<std::size_t>(silent), blank);
  }
  for (std::size_t i = first; i < windows.size(); ++i) {
    const CtcLogProbs& rows = windows[i].logProbs;
    if (rows.empty()) continue;
    // The first real window is appended whole; averaging it would mix its opening frames with the
    // silent filler.
    if (i == first) {
      merged.insert(merged.end(), rows.begin(), rows.end());
      continue;
    }
    const auto total = static_cast<std::int64_t>(merged.size());
    const std::int64_t available = std::min(total, overlapFrames);
    // With 100 rows merged, 16 overlap frames and 100 new rows, rows 84 to 99 are averaged with
    // new rows 0 to 15, and the other 84 are appended, making 184.
    const std::int64_t shared = std::min(static_cast<std::int64_t>(rows.size()), available);
    for (std::int64_t j = 0; j < shared; ++j) {
      std::vector<float>& target = merged[static_cast<std::size_t>(total - shared + j)];
      const std::vector<float>& source = rows[static_cast<std::size_t>(j)];
      // Rows of different widths are cut to the classes they have in common.
      const std::size_t width = std::min(target.size(), source.size());
      if (width == 0) continue;
      std::vector<float> average(width);
      for (std::size_t k = 0; k < width; ++k) average[k] = logMean(target[k], source[k]);
      target = std::move(average);
    }
    if (available < static_cast<std::int64_t>(rows.size()))
      merged.insert(merged.end(), rows.begin() + available, rows.end());
  }
  CtcLogProbResult result;
  // The count is taken before the move below empties the table.
  result.totalFrames = static_cast<std::int64_t>(merged.size());
  result.logProbs = std::move(merged);
  result.frameDuration = frameDuration;
  result.audioSamplesUsed = sampleCount;
  return result;
}

}  // namespace rivulet::CtcLogProbWindows
