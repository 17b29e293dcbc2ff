/*
 * Gives each frame of samples a voiced or silent verdict and turns verdicts into ranges.
 * calculateActiveChunks gets its verdicts from the virtual voiceActivity and merges neighbouring
 * voiced frames into sample ranges. findLongestSilence works on verdicts alone and returns frame
 * indices, which a caller must multiply by the frame length to get samples.
 */
#include "Susurra/vad/EnergyVAD.hpp"

#include <algorithm>
#include <cmath>

namespace susurra {

std::vector<std::pair<std::int64_t, std::int64_t>> VoiceActivityDetector::calculateActiveChunks(
    std::span<const float> samples) const {
  std::vector<bool> verdicts = voiceActivity(samples);
  const auto count = static_cast<std::int64_t>(samples.size());
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  bool previous = false;
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    std::int64_t start = static_cast<std::int64_t>(i) * frameLengthSamples;
    // The last frame may be partial: 4000 samples in frames of 1600 make the third range [3200,
    // 4000).
    std::int64_t end = std::min(count, start + frameLengthSamples);
    if (verdicts[i]) {
      if (previous) {
        ranges.back().second = end;
      } else {
        ranges.emplace_back(start, end);
      }
    }
    previous = verdicts[i];
  }
  return ranges;
}

std::optional<std::pair<std::int64_t, std::int64_t>> VoiceActivityDetector::findLongestSilence(
    const std::vector<bool>& verdicts) {
  std::optional<std::pair<std::int64_t, std::int64_t>> longest;
  std::int64_t runStart = -1;
  const auto n = static_cast<std::int64_t>(verdicts.size());
  // The extra step at i == n counts as not silent, which closes a run that reaches the last frame:
  // voiced, silent, silent gives [1, 3).
  for (std::int64_t i = 0; i <= n; ++i) {
    bool silent = i < n && !verdicts[static_cast<std::size_t>(i)];
    if (silent && runStart < 0) runStart = i;
    if (!silent && runStart >= 0) {
      if (!longest || i - runStart > longest->second - longest->first) longest = std::make_pair(runStart, i);
      runStart = -1;
    }
  }
  return longest;
}

std::vector<bool> calculateVoiceActivityInChunks(std::span<const float> samples, std::int64_t chunkCount,
                                                 std::int64_t frameLengthSamples,
                                                 std::int64_t frameOverlapSamples, float energyThreshold) {
  const auto count = static_cast<std::int64_t>(samples.size());
  std::vector<bool> verdicts;
  for (std::int64_t i = 0; i < chunkCount; ++i) {
    std::int64_t start = i * frameLengthSamples;
    // The overlap lengthens the window but not the step, so neighbouring windows share samples.
    std::int64_t end = std::min(start + frameLengthSamples + frameOverlapSamples, count);
    double sum = 0;
    for (std::int64_t j = start; j < end; ++j) sum += double(samples[j]) * samples[j];
    // A window with no samples gets energy 0 instead of a division by zero.
    float energy = end > start ? static_cast<float>(std::sqrt(sum / double(end - start))) : 0.0f;
    verdicts.push_back(energy > energyThreshold);
  }
  return verdicts;
}

std::vector<bool> EnergyVAD::voiceActivity(std::span<const float> samples) const {
  // Rounding up gives a partial last frame its own verdict: 4000 / 1600 = 2.5 becomes 3 frames. No
  // samples give no frames.
  auto frames = static_cast<std::int64_t>(std::ceil(double(samples.size()) / double(frameLengthSamples)));
  return calculateVoiceActivityInChunks(samples, frames, frameLengthSamples, frameOverlapSamples,
                                        energyThreshold);
}

}  // namespace susurra
