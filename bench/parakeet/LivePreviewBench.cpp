// The live preview's sliding-window recognizer at the real Parakeet TDT 0.6B shape (the
// model set of bench_parakeet_rtf, written by it: int8 encoder linear layers, random
// weights, 4 threads per model call), fed 20 s of audio in real time in 100 ms blocks with
// the preview's settings (chunk 1.5 s, left 4 s, right 1 s) and keeping up with the audio.
//
// - window_latency_{mean,max}_s: from the moment the last block a window needs arrives to
//   the moment its update is published. Target: under 1.5 s.
// - preview_cpu_cores: CPU seconds the process used per second of recording (the replay
//   itself costs next to nothing), and skipped_windows.
// - finalTranscript/0 and /1: after 20 s of recording, the seconds from release to the
//   whole recording's transcript (the chunked offline path), without and with the preview
//   running up to the release (it is cancelled at the release, as the application does).
//   Target: no later with the preview than without.
//
// The models are warmed up first (TorchScript optimizes them during their first runs).
// Not run by ctest. Run one benchmark per process for clean figures
// (--benchmark_filter=previewWhileRecording, then finalTranscript). `--layers N` writes the set
// with that many encoder layers instead of 24, for a smoke run (its figures say nothing).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "Quedra/speech/parakeet/SlidingWindowPreview.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrManager.hpp"
#include "bench/parakeet/BenchModelSet.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProcessorUse.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "tests/support/ml/ForwardingModel.hpp"

namespace {

using quedra::bench::processorSeconds;
using Clock = std::chrono::steady_clock;
using rivulet::SlidingWindowAsrManager;

constexpr std::int64_t kRate = 16000;
constexpr std::int64_t kBlock = 1600;
constexpr std::int64_t kRecordingSamples = 20 * kRate;
// The application's live preview settings, and its window step and right context in samples.
rivulet::SlidingWindowAsrConfig previewConfig() { return quedra::SlidingWindowPreview::previewConfig(); }
const std::int64_t kChunk = std::llround(previewConfig().chunkSeconds * kRate);
const std::int64_t kRight = std::llround(previewConfig().rightContextSeconds * kRate);

// The encoder layers of the set written, as bench_parakeet_rtf takes them; empty: the real 24.
std::string encoderLayers;

const std::filesystem::path& modelFolder() {
  static const std::filesystem::path folder = [] {
    const auto path = std::filesystem::temp_directory_path() / ("live-preview-" + std::to_string(::getpid()));
    const std::string command = std::string("'") + RTF_BENCH_PROGRAM + "' --write-models '" + path.string() +
                                "' int8" + (encoderLayers.empty() ? "" : " " + encoderLayers);
    if (std::system(command.c_str()) != 0) throw std::runtime_error("writing the model set failed");
    return path;
  }();
  return folder;
}

// A preprocessor that notes how much audio had arrived when each window began.
class TimedPreprocessor final : public testing_support::ForwardingModel {
 public:
  TimedPreprocessor(std::shared_ptr<platform::Model> inner, const std::atomic<std::int64_t>& streamed)
      : ForwardingModel(std::move(inner)), streamed_(streamed) {}
  using ForwardingModel::prediction;
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    {
      std::lock_guard lock(mutex);
      arrivedAtStart.push_back(streamed_.load());
    }
    return ForwardingModel::prediction(input);
  }

  std::mutex mutex;
  std::vector<std::int64_t> arrivedAtStart;

 private:
  const std::atomic<std::int64_t>& streamed_;
};

rivulet::AsrModels loadModels() {
  const std::filesystem::path& folder = modelFolder();
  rivulet::AsrModels models = quedra::bench::loadBenchModelSet(folder, 4);
  // TorchScript optimizes a model during its first runs; the figures are for a warm set.
  rivulet::AsrManager warmUp(rivulet::ASRConfig::defaultConfig(), models);
  const std::vector<float> window(240000, 0.01f);
  for (int run = 0; run < 3; ++run) {
    rivulet::TdtDecoderState state(warmUp.decoderLayerCount());
    warmUp.transcribe(std::span<const float>(window), state);
  }
  return models;
}

std::vector<float> recording() {
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> samples(kRecordingSamples);
  for (float& sample : samples) sample = noise(random);
  return samples;
}

// Feeds `samples` to `manager` (when given) in 100 ms blocks at the pace of a microphone.
void replay(const std::vector<float>& samples, SlidingWindowAsrManager* manager,
            std::atomic<std::int64_t>& streamed, Clock::time_point start) {
  for (std::int64_t at = 0; at < static_cast<std::int64_t>(samples.size()); at += kBlock) {
    std::this_thread::sleep_until(start + std::chrono::microseconds((at + kBlock) * 1000000 / kRate));
    if (manager)
      manager->streamAudio(platform::PcmBuffer::monoFloat(std::span(samples).subspan(at, kBlock), kRate));
    streamed = at + kBlock;
  }
}

void previewWhileRecording(benchmark::State& state) {
  rivulet::AsrModels models = loadModels();
  std::atomic<std::int64_t> streamed{0};
  auto timed = std::make_shared<TimedPreprocessor>(models.preprocessor, streamed);
  models.preprocessor = timed;
  const std::vector<float> samples = recording();
  std::vector<double> latencies;
  double cores = 0;
  std::int64_t skipped = 0;
  for (auto _ : state) {
    SlidingWindowAsrManager manager(previewConfig(), SlidingWindowAsrManager::Pacing::keepUp);
    manager.loadModels(models);
    auto updates = manager.transcriptionUpdates();
    std::vector<Clock::time_point> published;
    std::thread reader([&] {
      while (updates.next()) published.push_back(Clock::now());
    });
    manager.startStreaming(rivulet::AudioSource::microphone);
    const double cpuBefore = processorSeconds();
    const Clock::time_point start = Clock::now();
    replay(samples, &manager, streamed, start);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    cores = (processorSeconds() - cpuBefore) / wall;
    manager.cancel();
    reader.join();
    skipped = manager.skippedWindowCount();
    std::lock_guard lock(timed->mutex);
    for (std::size_t i = 0; i < published.size() && i < timed->arrivedAtStart.size(); ++i) {
      // Window ends lie at whole chunks plus the right context: the newest one that had
      // arrived when the window began is its end.
      const std::int64_t arrived = timed->arrivedAtStart[i];
      const std::int64_t end = (arrived - kRight) / kChunk * kChunk + kRight;
      const auto endArrived =
          start + std::chrono::microseconds((end + kBlock - 1) / kBlock * kBlock * 1000000 / kRate);
      latencies.push_back(std::chrono::duration<double>(published[i] - endArrived).count());
    }
    timed->arrivedAtStart.clear();
  }
  double sum = 0, worst = 0;
  for (double latency : latencies) {
    sum += latency;
    worst = std::max(worst, latency);
  }
  state.counters["windows"] = static_cast<double>(latencies.size());
  state.counters["window_latency_mean_s"] =
      latencies.empty() ? NAN : sum / static_cast<double>(latencies.size());
  state.counters["window_latency_max_s"] = worst;
  state.counters["preview_cpu_cores"] = cores;
  state.counters["skipped_windows"] = static_cast<double>(skipped);
}
BENCHMARK(previewWhileRecording)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void finalTranscript(benchmark::State& state) {
  const bool withPreview = state.range(0) == 1;
  const rivulet::AsrModels models = loadModels();
  rivulet::AsrManager offline(rivulet::ASRConfig::defaultConfig(), models);
  const std::vector<float> samples = recording();
  std::atomic<std::int64_t> streamed{0};
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto preview = withPreview ? std::make_unique<SlidingWindowAsrManager>(
                                     previewConfig(), SlidingWindowAsrManager::Pacing::keepUp)
                               : nullptr;
    if (preview) {
      preview->loadModels(models);
      preview->startStreaming(rivulet::AudioSource::microphone);
    }
    replay(samples, preview.get(), streamed, Clock::now());
    // The release: the preview is cancelled (a window still in the models finishes on its
    // own thread meanwhile) and the whole recording is transcribed.
    const Clock::time_point released = Clock::now();
    state.ResumeTiming();
    if (preview) preview->cancel();
    rivulet::TdtDecoderState decoderState(offline.decoderLayerCount());
    benchmark::DoNotOptimize(offline.transcribe(std::span<const float>(samples), decoderState).text);
    total += std::chrono::duration<double>(Clock::now() - released).count();
    ++runs;
    state.PauseTiming();
    preview.reset();
    state.ResumeTiming();
  }
  state.counters["release_to_transcript_s"] = total / runs;
  state.SetLabel(withPreview ? "preview running until release" : "no preview");
}
BENCHMARK(finalTranscript)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(
          argc, argv, {"usage: bench_live_preview [--layers N] [--benchmark_...]\n", {"--layers"}, {}, true},
          std::cout, std::cerr))
    return *status;
  quedra::bench::printProcessorLine();
  // --layers is ours: the benchmark library would refuse it.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--layers" && i + 1 < argc)
      encoderLayers = std::to_string(std::max(1, std::atoi(argv[++i])));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(
      std::filesystem::temp_directory_path() / ("live-preview-" + std::to_string(::getpid())), ignored);
  return 0;
}
