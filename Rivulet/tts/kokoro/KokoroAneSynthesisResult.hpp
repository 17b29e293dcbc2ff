// What one run of the Kokoro chain produced: 24 kHz samples, the ids and per-token
// durations behind them, and how long each stage's prediction took.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet {

// Wall-clock milliseconds of each stage's prediction.
struct KokoroAneStageTimings {
  double albert = 0;
  double postAlbert = 0;
  double alignment = 0;
  double prosody = 0;
  double noise = 0;
  double vocoder = 0;
  double tail = 0;

  double totalMs() const { return albert + postAlbert + alignment + prosody + noise + vocoder + tail; }
  friend bool operator==(const KokoroAneStageTimings&, const KokoroAneStageTimings&) = default;
};

struct KokoroAneSynthesisResult {
  std::vector<float> samples;
  int sampleRate = 24000;
  int encoderTokens = 0;   // the number of input ids
  int acousticFrames = 0;  // the sum of the predicted durations
  KokoroAneStageTimings timings{};
  std::vector<std::int32_t> inputIds;
  std::vector<std::int32_t> predictedDurations;

  double durationSeconds() const {
    return static_cast<double>(samples.size()) / static_cast<double>(sampleRate);
  }
};

}  // namespace rivulet
