// The real-time factor of a synthesis benchmark: the wall time an iteration takes over the
// seconds of audio it speaks, so that below 1 is faster than real time.
#pragma once

#include <benchmark/benchmark.h>

namespace quedra::bench {

// `audioSeconds` spoken an iteration, as the wall time over the audio's length.
inline benchmark::Counter realTimeFactor(double audioSeconds) {
  return benchmark::Counter(audioSeconds,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs `speak` (which returns the seconds of audio it made) each iteration and counts the
// audio's length ("audio_s") and the real-time factor ("rtf").
template <typename Speak>
void measureSpeech(benchmark::State& state, Speak&& speak) {
  double audioSeconds = 0;
  for (auto _ : state) audioSeconds = speak();
  state.counters["audio_s"] = audioSeconds;
  state.counters["rtf"] = realTimeFactor(audioSeconds);
}

}  // namespace quedra::bench
