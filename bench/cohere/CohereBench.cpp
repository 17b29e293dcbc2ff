// The Cohere log-mel front end on one 35 s encoder window (pre-emphasis, transform, magnitude
// power, Slaney bank, log, per-bin normalisation), beside the shared speech front end on the
// same audio as the reference measured in the same run. "x_realtime" is seconds of audio per
// second of computation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Rivulet/asr/cohere/CohereMelSpectrogram.hpp"
#include "Rivulet/audio/AudioMelSpectrogram.hpp"
#include "bench/support/BenchmarkMain.hpp"

namespace {

constexpr double kSeconds = 35;

std::vector<float> windowOfAudio() {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
  std::vector<float> audio(static_cast<std::size_t>(16000 * kSeconds));
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = 0.3f * std::sin(0.11f * i) + noise(random);
  return audio;
}

void reportRealTime(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CohereMel(benchmark::State& state) {
  const std::vector<float> audio = windowOfAudio();
  const rivulet::CohereMelSpectrogram mel(rivulet::CohereMelSpectrogram::encoderConfig());
  for (auto _ : state) benchmark::DoNotOptimize(mel.compute(audio));
  reportRealTime(state);
}

void BM_SharedFrontEndReference(benchmark::State& state) {
  const std::vector<float> audio = windowOfAudio();
  rivulet::AudioMelSpectrogram front(rivulet::AudioMelSpectrogram::Settings{});
  for (auto _ : state) benchmark::DoNotOptimize(front.computeFlat(audio));
  reportRealTime(state);
}

BENCHMARK(BM_CohereMel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharedFrontEndReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QUEDRA_BENCHMARK_MAIN()
