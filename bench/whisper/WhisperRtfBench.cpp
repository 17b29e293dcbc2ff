// The Whisper decoding core on the converter's models of the real Whisper base shape with
// random weights (the cost does not depend on the values): a log-mel model of 80 bands over
// 30 s windows, an encoder of 6 layers (width 512, 8 heads, feed-forward 2048) and a text
// decoder of 6 layers over the full 51865-token vocabulary whose key-value cache (6 × 512
// rows, 224 positions) the package keeps and copies every step. Reports, for 60 s of audio
// transcribed greedily at 4 threads per model call: the real-time factor of the whole
// transcription, of the mel and encoder stages, and of the decoding loop; the decoder's
// cost per token split into the model call and the package's own work (cache copies and
// masks, filters, sampling), and the loop's whole cost per token beside the model alone;
// and the peak resident memory; and a digest of the tokens decoded, equal between rows
// and runs that decoded the same tokens. Reference figures from the same run: the time this
// host takes to read a steady step's bytes from memory (`stepMemoryRead`, the floor of a step
// that reads every weight at each token); the encoder and the
// decoder model called directly, without the package around them, the decoder with the
// window's state the decoding loop keeps (its cross-attention keys and values computed by
// the first call; alone in `decoderModelOnly/after`, the row to profile a step on) and
// without it (computed every call). Those rows give the cost per token over all of a
// window's calls and over its steady round (`_steady`: the calls after the first, which
// computes the window's cross-attention keys and values, work a decoder that takes them with
// the encoder output counts as the encoder's), and the first call alone. Before and after: the
// transcription and the model calls run again on the encoder in an earlier form (its
// attention over a whole window's scores at once) and on the decoder with its window's
// cross-attention keys and values in float32, as the converter wrote it before they moved to
// float16, written from the same weights in the same run: rows of their own named
// /before, and for the decoder model alone one row taking a window on each in turn, so that
// both see the same load. bench/whisper/whisper_rtf_all.sh runs both precisions.
// Target: RTF under 0.1.
// `--int8` converts with every linear layer of the encoder and decoder dynamically
// quantized to int8 instead of float32. `--threads 4,1` runs every row once per count, its
// model calls on at most that many operator threads (4 by default, as the application
// asks for); the free-core reading may give a call fewer, and `threads_last_call` /
// `threads_per_call` show what the calls got. `--models FOLDER` keeps the written models in
// FOLDER (a folder per precision) and reuses them on the next run.
//
// The converter writes the models (bench/whisper/write_base_shape_set.py) in a child
// process, so that the measured process's peak memory holds only what transcribing needs;
// the special tokens' embeddings are zero, so that every window decodes exactly
// `kSampleLength` tokens (about what 30 s of speech gives) instead of stopping at random.
//
// Run it with OpenMP's default wait policy to measure what the application does: a call's
// threads spin a while at each barrier before they sleep, as they do in the application.
// With OMP_WAIT_POLICY=passive every barrier must wake threads from their sleep, and a
// decoder step ends dozens of small parallel products in a barrier each: on a quiet machine
// its figures per token come out about three times the shipped ones, so they say nothing
// of the application's. On a busy machine the free-core reading gives the calls fewer
// threads (one each when the load average is far above the cores), and the policy then
// changes little; compare a row only with the same row measured under the same load (the
// load average is printed at the start). Not run by ctest.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "Susurra/decoder/TextDecoder.hpp"
#include "Susurra/encoding/AudioEncoder.hpp"
#include "Susurra/encoding/FeatureExtractor.hpp"
#include "Susurra/results/TranscriptionResult.hpp"
#include "Susurra/seeking/SegmentSeeker.hpp"
#include "Susurra/transcription/TranscribeTask.hpp"
#include "bench/support/MemoryRead.hpp"
#include "bench/support/PeakMemory.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "bench/whisper/DecoderStepInput.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "tests/Susurra/support/FakeWhisperTokenizer.hpp"

namespace {

constexpr int kWindowSamples = 480000;
constexpr int kMinuteSamples = 60 * 16000;
constexpr int kSampleLength = 112;

bool quantized = false;  // --int8: linear layers dynamically quantized to int8
// --threads N,M,...: every row once per count, each model call on at most that many
// operator threads (fewer when other processes hold the cores); 4 by default.
std::vector<int> threadLimits{4};

// The operator threads this thread's last model call ran on (its OpenMP count, which
// the call sets).
int lastCallThreads() { return omp_get_max_threads(); }

struct Pipeline {
  std::shared_ptr<susurra::FeatureExtractor> mel = std::make_shared<susurra::FeatureExtractor>();
  std::shared_ptr<susurra::AudioEncoder> encoder = std::make_shared<susurra::AudioEncoder>();
  std::shared_ptr<susurra::TextDecoder> decoder = std::make_shared<susurra::TextDecoder>();
  std::shared_ptr<susurra::AudioEncoder> encoderBefore = std::make_shared<susurra::AudioEncoder>();
  std::shared_ptr<susurra::TextDecoder> decoderBefore = std::make_shared<susurra::TextDecoder>();
  std::shared_ptr<susurra::test::FakeWhisperTokenizer> tokenizer =
      std::make_shared<susurra::test::FakeWhisperTokenizer>();
  std::vector<float> audio;
};

Pipeline* pipeline = nullptr;

susurra::DecodingOptions greedyOptions() {
  susurra::DecodingOptions options;
  options.temperatureFallbackCount = 0;
  options.sampleLength = kSampleLength;
  // Random weights give improbable text; these tests would end or repeat every window.
  options.firstTokenLogProbThreshold.reset();
  options.logProbThreshold.reset();
  options.compressionRatioThreshold.reset();
  options.noSpeechThreshold.reset();
  return options;
}

// The tokens of every segment folded into one number below 2^40 (exact in a counter), so
// that two rows, or two runs, show at a glance whether they decoded the same tokens.
double tokenDigest(const susurra::TranscriptionResult& result) {
  std::uint64_t digest = 0;
  for (const auto& segment : result.segments()) {
    for (const std::int64_t token : segment.tokens) {
      digest = (digest * 1000003u + static_cast<std::uint64_t>(token) + 1) % (std::uint64_t{1} << 40);
    }
  }
  return static_cast<double>(digest);
}

void transcribeMinute(benchmark::State& state, const std::shared_ptr<susurra::AudioEncoder>& encoder,
                      const std::shared_ptr<susurra::TextDecoder>& decoder) {
  susurra::TranscriptionTimings timings;
  double digest = 0;
  for (auto _ : state) {
    susurra::TranscribeTask task(susurra::TranscriptionTimings(), nullptr, nullptr, encoder, pipeline->mel,
                                 std::make_shared<susurra::SegmentSeeker>(), decoder, pipeline->tokenizer);
    const auto result = task.run(pipeline->audio, greedyOptions());
    timings = result->timings();
    digest = tokenDigest(*result);
    benchmark::DoNotOptimize(result);
  }
  const double seconds = 60.0;
  const double tokens = timings.totalDecodingLoops;
  state.counters["rtf"] = timings.fullPipeline / seconds;
  state.counters["rtf_mel_encoder"] = (timings.logmels + timings.encoding) / seconds;
  state.counters["rtf_decoding_loop"] =
      (timings.decodingPredictions + timings.decodingNonPrediction) / seconds;
  state.counters["windows"] = timings.totalEncodingRuns;
  state.counters["tokens"] = tokens;
  state.counters["ms_per_token"] =
      1000 * (timings.decodingPredictions + timings.decodingNonPrediction) / tokens;
  state.counters["ms_per_token_model"] = 1000 * timings.decodingPredictions / tokens;
  // What the loop adds over the model call: cache copies, masks, filters, sampling.
  state.counters["ms_per_token_ours"] = 1000 * timings.decodingNonPrediction / tokens;
  state.counters["ms_per_token_kv_copy"] = 1000 * timings.decodingKvCaching / tokens;
  state.counters["ms_per_token_filters"] = 1000 * timings.decodingFiltering / tokens;
  state.counters["ms_per_token_sampling"] = 1000 * timings.decodingSampling / tokens;
  state.counters["peak_MB"] = quedra::bench::peakResidentMegabytes();
  state.counters["token_digest"] = digest;
  state.counters["threads_last_call"] = lastCallThreads();
}

// An encoder model alone on one window's features.
void encoderModelOnly(benchmark::State& state, susurra::AudioEncoder& encoder) {
  auto audio = susurra::AudioProcessor::padOrTrimAudio(pipeline->audio, 0, kWindowSamples);
  const auto features = *pipeline->mel->logMelSpectrogram(*audio);
  for (auto _ : state) benchmark::DoNotOptimize(encoder.encodeFeatures(features));
  state.counters["threads_last_call"] = lastCallThreads();
}

// The time of a window's decoder calls: its first (which, with a window state, computes the
// cross-attention keys and values into it) and the later ones, the steady round a step's
// cost per token is read from; and the calls' thread counts.
struct WindowCallTimes {
  double first = 0;
  double later = 0;
  double threads = 0;
};

// One window through a decoder model alone, one call per token, without the loop's cache
// copies, filters or sampling; with `keepWindowState`, the calls share one state as the
// decoding loop's do. Adds the calls' times and thread counts to `times`.
void decodeWindowModelOnly(susurra::TextDecoder& decoder, const platform::MultiArray& encoded,
                           bool keepWindowState, WindowCallTimes& times) {
  auto inputs = std::dynamic_pointer_cast<susurra::DecodingInputs>(decoder.prepareDecoderInputs({50258}));
  susurra::DecoderWindowState window;
  for (int t = 0; t < kSampleLength; ++t) {
    inputs->cacheLength().setValue(0, t);
    const susurra::TextDecoderMLMultiArrayInputType step =
        quedra::bench::decoderStepInput(*inputs, encoded, keepWindowState ? &window : nullptr);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(decoder.predictLogits(step));
    (t == 0 ? times.first : times.later) +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.threads += lastCallThreads();
  }
}

// The cost per token over all of the row's windows and over their steady rounds, and a
// window's first call, each counter's name ending in `suffix`: one window a benchmark
// iteration.
void reportWindowCalls(benchmark::State& state, const WindowCallTimes& times, const std::string& suffix) {
  const double windows = static_cast<double>(state.iterations());
  const double calls = windows * kSampleLength;
  state.counters["ms_per_token_model" + suffix] = 1000 * (times.first + times.later) / calls;
  state.counters["ms_per_token_model_steady" + suffix] = 1000 * times.later / (calls - windows);
  state.counters["ms_first_call" + suffix] = 1000 * times.first / windows;
}

platform::MultiArray encodedWindow() {
  auto audio = susurra::AudioProcessor::padOrTrimAudio(pipeline->audio, 0, kWindowSamples);
  return *pipeline->encoder->encodeFeatures(*pipeline->mel->logMelSpectrogram(*audio));
}

// The decoder as converted and in its earlier form, a window each in turn (which goes first
// alternating), so that both see the same load on a busy machine.
void decoderModelOnlyBeforeAndAfter(benchmark::State& state) {
  const auto encoded = encodedWindow();
  WindowCallTimes before;
  WindowCallTimes after;
  bool beforeFirst = true;
  for (auto _ : state) {
    if (beforeFirst) decodeWindowModelOnly(*pipeline->decoderBefore, encoded, true, before);
    decodeWindowModelOnly(*pipeline->decoder, encoded, true, after);
    if (!beforeFirst) decodeWindowModelOnly(*pipeline->decoderBefore, encoded, true, before);
    beforeFirst = !beforeFirst;
  }
  reportWindowCalls(state, after, "");
  reportWindowCalls(state, before, "_before");
  const double calls = static_cast<double>(state.iterations()) * kSampleLength;
  state.counters["threads_per_call"] = (before.threads + after.threads) / (2 * calls);
}

// The decoder as converted alone, its cost per token: with the window's state (the row to
// profile the model's step) or without it (every call computes the cross-attention again).
void decoderModelOnlyRow(benchmark::State& state, bool withWindowState) {
  const auto encoded = encodedWindow();
  WindowCallTimes times;
  for (auto _ : state) decodeWindowModelOnly(*pipeline->decoder, encoded, withWindowState, times);
  reportWindowCalls(state, times, "");
  state.counters["threads_per_call"] =
      times.threads / (static_cast<double>(state.iterations()) * kSampleLength);
}

// The bytes a steady step reads at least: the decoder's weights (its layers' and the logits'
// over the vocabulary) in the set's precision, the window's cross-attention keys and values
// in float16 and the self-attention cache in float32, every column of it.
std::size_t stepBytes() {
  constexpr std::size_t kWidth = 512, kLayers = 6, kFeedForward = 2048, kVocabulary = 51865, kFrames = 1500,
                        kCacheColumns = 224;
  // Per layer: the self-attention's query, key and value and its output, the cross-attention's
  // query and output, and the feed-forward pair.
  const std::size_t weights = kLayers * kWidth * (6 * kWidth + 2 * kFeedForward) + kVocabulary * kWidth;
  return weights * (quantized ? 1 : 4) + kLayers * 2 * kFrames * kWidth * 2 +
         kLayers * 2 * kCacheColumns * kWidth * 4;
}

// A reference for the steady step beside it: the time this host takes right now to read a
// step's bytes (stepBytes) from memory once on the step's threads.
void stepMemoryRead(benchmark::State& state, int threads) {
  const std::size_t bytes = stepBytes();
  double seconds = 0;
  for (auto _ : state) seconds = quedra::bench::medianSecondsToRead(bytes, threads);
  state.counters["MB_per_token"] = static_cast<double>(bytes) / 1e6;
  state.counters["ms_per_token_read"] = 1000 * seconds;
  state.counters["GB_per_s"] = static_cast<double>(bytes) / seconds / 1e9;
}

void decoderModelOnly(benchmark::State& state) { decoderModelOnlyRow(state, true); }

void decoderModelOnlyWithoutWindowState(benchmark::State& state) { decoderModelOnlyRow(state, false); }

// Registers `run` as `name` once per thread limit (the limit in the row's name), each time
// with the model calls under its limit.
template <typename Run>
void registerPerThreadLimit(const std::string& name, Run run, benchmark::TimeUnit unit, int iterations) {
  for (const int threads : threadLimits) {
    benchmark::RegisterBenchmark((name + "/threads:" + std::to_string(threads)).c_str(),
                                 [run, threads](benchmark::State& state) {
                                   const platform::ModelCallThreadLimit limit(threads);
                                   run(state);
                                 })
        ->Unit(unit)
        ->Iterations(iterations);
  }
}

// "4,1" as {4, 1}; empty when a count is not a positive number.
std::vector<int> threadCounts(const std::string& text) {
  std::vector<int> counts;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const int count = std::atoi(text.substr(at, comma - at).c_str());
    if (count < 1) return {};
    counts.push_back(count);
    at = comma + 1;
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(
          argc, argv,
          {"usage: bench_whisper_rtf [--int8] [--models FOLDER] [--threads N,N...] [--benchmark_...]\n",
           {"--models", "--threads"},
           {"--int8"},
           true},
          std::cout, std::cerr))
    return *status;
  quedra::bench::printProcessorLine();
  std::filesystem::path keptFolder;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument(argv[i]);
    if (argument == "--int8") {
      quantized = true;
    } else if (argument == "--models" && i + 1 < argc) {
      keptFolder = argv[++i];
    } else if (argument == "--threads" && i + 1 < argc) {
      threadLimits = threadCounts(argv[++i]);
      if (threadLimits.empty()) {
        std::cerr << "--threads takes thread counts separated by commas, such as 4,1\n";
        return 1;
      }
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  // Kept models go under their precision, so that a run of the other precision never
  // reuses them.
  const auto folder = !keptFolder.empty() ? keptFolder / (quantized ? "int8" : "float32")
                                          : std::filesystem::temp_directory_path() /
                                                ("whisper-base-shape-" + std::to_string(getpid()));
  // The converter runs in a child so that building the models leaves no trace in our peak memory.
  const std::string source = QUEDRA_SOURCE_DIR;
  const std::string command = "PYTHONPATH=" + source + "/tools:" + source + "/tests/tools /usr/bin/python3 " +
                              source + "/bench/whisper/write_base_shape_set.py " + folder.string() +
                              (quantized ? " --int8" : "");
  const bool written = !keptFolder.empty() && std::filesystem::exists(folder / "TextDecoderBefore.mlmodelc");
  if (!written && std::system(command.c_str()) != 0) {
    std::cerr << "writing the models failed: " << command << "\n";
    return 1;
  }
  Pipeline loaded;
  loaded.mel->loadModel(folder / "MelSpectrogram.mlmodelc", platform::ComputeUnits::cpuOnly);
  loaded.encoder->loadModel(folder / "AudioEncoder.mlmodelc", platform::ComputeUnits::cpuOnly);
  loaded.decoder->loadModel(folder / "TextDecoder.mlmodelc", platform::ComputeUnits::cpuOnly);
  loaded.encoderBefore->loadModel(folder / "AudioEncoderBefore.mlmodelc", platform::ComputeUnits::cpuOnly);
  loaded.decoderBefore->loadModel(folder / "TextDecoderBefore.mlmodelc", platform::ComputeUnits::cpuOnly);
  loaded.decoder->setTokenizer(loaded.tokenizer);
  loaded.decoderBefore->setTokenizer(loaded.tokenizer);
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  loaded.audio.resize(kMinuteSamples);
  for (auto& sample : loaded.audio) sample = noise(random);
  pipeline = &loaded;

  // The earlier form's rows alternate with the converted form's, so that both see the same load.
  registerPerThreadLimit(
      "transcribeMinute/before",
      [](benchmark::State& state) {
        transcribeMinute(state, pipeline->encoderBefore, pipeline->decoderBefore);
      },
      benchmark::kSecond, 2);
  registerPerThreadLimit(
      "transcribeMinute",
      [](benchmark::State& state) { transcribeMinute(state, pipeline->encoder, pipeline->decoder); },
      benchmark::kSecond, 2);
  registerPerThreadLimit(
      "encoderModelOnly/before",
      [](benchmark::State& state) { encoderModelOnly(state, *pipeline->encoderBefore); },
      benchmark::kMillisecond, 3);
  registerPerThreadLimit(
      "encoderModelOnly", [](benchmark::State& state) { encoderModelOnly(state, *pipeline->encoder); },
      benchmark::kMillisecond, 3);
  registerPerThreadLimit("decoderModelOnly/beforeAndAfter", decoderModelOnlyBeforeAndAfter,
                         benchmark::kSecond, 8);
  registerPerThreadLimit("decoderModelOnly/after", decoderModelOnly, benchmark::kSecond, 8);
  for (const int threads : threadLimits) {
    benchmark::RegisterBenchmark(("stepMemoryRead/threads:" + std::to_string(threads)).c_str(),
                                 [threads](benchmark::State& state) { stepMemoryRead(state, threads); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  registerPerThreadLimit("decoderModelOnly/withoutWindowState", decoderModelOnlyWithoutWindowState,
                         benchmark::kSecond, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (keptFolder.empty()) std::filesystem::remove_all(folder);
  return 0;
}
