#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "bench/diarization/DiarizerBenchSupport.hpp"

namespace quedra::bench {

inline double percentile(std::vector<double> values, double share) {
  // A recording shorter than a chunk finalizes no frame: no figure, printed as nan.
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// Two voices taking 4 s turns with 0.5 s pauses.
inline std::vector<float> twoVoiceRecording(double totalSeconds, int sampleRate) {
  std::vector<float> samples(static_cast<std::size_t>(totalSeconds * sampleRate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    if (std::fmod(t, 4.5) >= 4.0) continue;
    const double hz = static_cast<int>(t / 4.5) % 2 == 0 ? 220 : 1800;
    samples[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * hz * t));
  }
  return samples;
}

// A streaming diarizer fed a recording in 1 s pieces as if live: the time it was busy and,
// for each finalized frame, how long after its audio it was final.
struct LiveRun {
  double busySeconds = 0;
  std::vector<double> delays;
};

template <typename Diarizer>
LiveRun feedLive(Diarizer& diarizer, const std::vector<float>& samples, int sampleRate, float frameSeconds) {
  LiveRun run;
  const auto piece = static_cast<std::size_t>(sampleRate);
  for (std::size_t at = 0; at < samples.size(); at += piece) {
    const std::size_t n = std::min(piece, samples.size() - at);
    const auto start = Clock::now();
    const auto update = diarizer.process(std::span<const float>(samples).subspan(at, n), std::nullopt);
    const double took = seconds(start, Clock::now());
    run.busySeconds += took;
    if (!update) continue;
    // The piece is complete at the end of its audio; its frames are final once processed.
    const double ready = static_cast<double>(at + n) / sampleRate + took;
    const auto& chunk = update->chunkResult;
    for (std::int64_t f = chunk.startFrame; f < chunk.startFrame + chunk.finalizedFrameCount; ++f) {
      run.delays.push_back(ready - static_cast<double>(f + 1) * frameSeconds);
    }
  }
  const auto start = Clock::now();
  diarizer.finalizeSession();
  run.busySeconds += seconds(start, Clock::now());
  return run;
}

// The live run beside its references from the same run: the model's prediction alone per
// chunk and the whole-input run of the same recording.
inline void printLiveRun(const LiveRun& run, double audioSeconds, const std::vector<double>& predictionTimes,
                         double wholeSeconds, std::int64_t streamingFrames, std::int64_t wholeFrames) {
  std::printf("  real-time factor (processing / audio): %.4f\n", run.busySeconds / audioSeconds);
  std::printf(
      "  delay from a frame's audio to its finalized prediction: median %.3f s, p95 %.3f s, max %.3f s\n",
      percentile(run.delays, 0.5), percentile(run.delays, 0.95), percentile(run.delays, 1.0));
  std::printf(
      "  reference, same run: model prediction alone %.2f ms per chunk (median), whole-input run %.4f x real "
      "time\n",
      percentile(predictionTimes, 0.5) * 1000, wholeSeconds / audioSeconds);
  std::printf("  frames: streaming %lld, whole input %lld\n", static_cast<long long>(streamingFrames),
              static_cast<long long>(wholeFrames));
}

}  // namespace quedra::bench
