// Log-mel spectrogram of 60 s of 16 kHz audio on one thread: the front end against a
// straightforward implementation of the same computation (complex transform of every
// zero-padded frame, dense filterbank product). The "x_realtime" counter is seconds of
// audio per second of computation.
#include <benchmark/benchmark.h>
#include <kissfft/kiss_fft.h>

#include <cmath>
#include <random>
#include <vector>

#include "Rivulet/audio/AudioMelSpectrogram.hpp"
#include "bench/support/BenchmarkMain.hpp"

namespace {

using rivulet::AudioMelSpectrogram;

constexpr double kSeconds = 60;

// The fixed seed gives both benchmarks the same 960,000 samples (16000 × 60), so their figures
// compare like with like.
std::vector<float> minuteOfAudio() {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
  std::vector<float> audio(static_cast<std::size_t>(16000 * kSeconds));
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = 0.3f * std::sin(0.11f * i) + noise(random);
  return audio;
}

// The same output as computeFlat, computed the plain way.
std::vector<float> straightforwardLogMel(const AudioMelSpectrogram& front, const std::vector<float>& audio) {
  const auto& s = front.settings();
  const int bins = s.nFFT / 2 + 1;
  const int side = s.nFFT / 2;
  // Half a transform of zeros on each side centres frame i on audio sample i × hopLength: the
  // frame starts there in the padded signal, and its middle lies `side` further on, where that
  // sample is stored.
  std::vector<float> signal(audio.size() + 2 * side, 0.0f);
  // Pre-emphasis; the first sample has no predecessor and passes unchanged.
  for (std::size_t k = 0; k < audio.size(); ++k)
    signal[side + k] = audio[k] - s.preemph * (k ? audio[k - 1] : 0.0f);
  const int frames = front.frameCount(audio.size(), AudioMelSpectrogram::PaddingMode::center);
  kiss_fft_cfg fft = kiss_fft_alloc(s.nFFT, 0, nullptr, nullptr);
  std::vector<kiss_fft_cpx> in(s.nFFT), out(s.nFFT);
  std::vector<float> power(bins);
  std::vector<float> mel(static_cast<std::size_t>(s.nMels) * frames);
  // Centres a window shorter than the transform: with nFFT 512 and winLength 400, the offset is 56
  // and the samples fill slots 56 to 455.
  const int offset = (s.nFFT - s.winLength) / 2;
  for (int i = 0; i < frames; ++i) {
    // Cleared for every frame because samples past the signal's end are skipped below, and their
    // slots would otherwise keep the previous frame's values.
    for (int n = 0; n < s.nFFT; ++n) in[n] = {0.0f, 0.0f};
    for (int j = 0; j < s.winLength; ++j) {
      const std::size_t at = static_cast<std::size_t>(i) * s.hopLength + offset + j;
      if (at < signal.size()) in[offset + j].r = signal[at] * front.getHannWindow()[j];
    }
    kiss_fft(fft, in.data(), out.data());
    // The input is real, so the upper half of the spectrum mirrors these nFFT / 2 + 1 bins and can
    // be left out.
    for (int k = 0; k < bins; ++k) power[k] = out[k].r * out[k].r + out[k].i * out[k].i;
    for (int b = 0; b < s.nMels; ++b) {
      float energy = 0;
      for (int k = 0; k < bins; ++k) energy += front.getFilterbank()[b][k] * power[k];
      // One row per mel band, frames adjacent within it. A band without energy gives
      // log(logFloor).
      mel[static_cast<std::size_t>(b) * frames + i] = std::log(energy + s.logFloor);
    }
  }
  kiss_fft_free(fft);
  return mel;
}

// Call after the timing loop, when the iteration count is final. The rate divides by elapsed time:
// 10 iterations in 2 s give 60 × 10 / 2 = 300.
void reportRealTime(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LogMelFrontEnd(benchmark::State& state) {
  const std::vector<float> audio = minuteOfAudio();
  // Constructed before the loop, so its setup is not timed.
  AudioMelSpectrogram front(AudioMelSpectrogram::Settings{});
  for (auto _ : state) benchmark::DoNotOptimize(front.computeFlat(audio));
  reportRealTime(state);
}

void BM_LogMelStraightforward(benchmark::State& state) {
  const std::vector<float> audio = minuteOfAudio();
  const AudioMelSpectrogram front(AudioMelSpectrogram::Settings{});
  for (auto _ : state) benchmark::DoNotOptimize(straightforwardLogMel(front, audio));
  reportRealTime(state);
}

BENCHMARK(BM_LogMelFrontEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogMelStraightforward)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QUEDRA_BENCHMARK_MAIN()
