// The whole Parakeet recognizer on the model converter's graphs of the real TDT 0.6B shape (random weights):
// 60 s of audio transcribed in one call through AsrManager and the long-audio chunk driver
// (five overlapping 15 s chunks plus any seam-gap repair windows), 4 threads per model call.
//
// One run prints, for the int8 encoder (the application's configuration) and the float32
// one, on a quiet machine and beside four busy processes: the real-time factor, the time
// spent in each model (preprocessor, encoder, prediction network, joint) summed over its
// calls, and that sum over the wall time (above 1 when the driver runs windows at once),
// the processor time of all its threads (steadier than wall time on a shared
// machine), the peak resident memory and the load average before and after. Each figure is
// the run with the median time of several, after a warm-up run that is not counted. Each
// set and variant runs in a process of its own, so peak memory is per model set and a
// process is never warmed by another variant. The shipped set runs once more beside the busy
// processes as the application runs a dictation the user waits for ("raised": each
// transcription above normal priority while other processes hold cores, where this process
// may raise its threads).
//
// Every comparison is measured in the same run, variant beside shipped:
// - "mapped": large buffers mapped afresh on every call (the C library's default, which the
//   model loader replaces);
// - "reflect": the front end's older framing (the converter's option), the rest of the set
//   the same;
// - "float-joint": the int8 set with its joint's output layer in float32, as sets were
//   written before;
// - "fixed-windows": long audio decoded as before the driver shared the free cores out:
//   as many windows at once as whole calls of 4 threads fit the machine's cores, whatever
//   the load and the number of windows.
// The model writer puts these networks into the set beside the application's.
// Each row also says whether the variant emitted the very tokens the shipped set did.
//
//   bench_parakeet_rtf [--runs N] [--precision int8|float32] [--variants-of int8|float32]
//                      [--quiet-only] [--no-variants] [--window-shapes] [--sets <folder>]
//                      [--layers N]
//
// `--variants-of` runs the variants for that precision only; `--sets` keeps the written
// model sets in that folder and uses those already there (writing a full-size set takes
// minutes and gigabytes), instead of writing them afresh into a temporary folder;
// `--window-shapes` first times one window decoded alone and beside others on 1 to 4
// threads (the figures the long-audio driver's choice of windows at once is tuned from);
// `--layers` writes the sets with that many encoder layers instead of 24, for a smoke run
// (its figures say nothing). The run ends with 1 when one of its child processes failed.
//
// Child modes: `--write-models <folder> <int8|float32> [layers]` has the converter write a
// model set;
// `--measure <folder> <int8|float32> <runs> [--mapped-buffers|--reflect|--float-joint|--raised]`
// measures one and prints a `result` line; `--window-shapes <folder> <runs>` prints the time
// of one window decoded alone or beside others, on 1 to 4 threads; `--encoder-window <folder>
// <runs> [threads]` times the encoder alone on one window (and its first two calls apart);
// `--joint-calls <folder> <runs> [threads]` times the joint's calls one by one: the whole
// joint and, when the set has them, its steps. Not run by ctest.
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrManagerWindowDecoder.hpp"
#include "Rivulet/asr/parakeet/AsrWindowFeatures.hpp"
#include "Rivulet/models/ParakeetFeatureNames.hpp"
#include "bench/parakeet/BenchModelSet.hpp"
#include "bench/parakeet/NoiseEncoderWindow.hpp"
#include "bench/support/PeakMemory.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProcessorUse.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "platform/core/ProcessorCores.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "platform/ml/RaisedPriority.hpp"
#include "tests/support/ml/ForwardingModel.hpp"

namespace {

using quedra::bench::oneMinuteLoad;
using quedra::bench::processorSeconds;
using Clock = std::chrono::steady_clock;

constexpr int kMinuteSamples = 60 * 16000;
constexpr double kAudioSeconds = 60.0;
constexpr int kThreads = 4;
constexpr int kBusyProcesses = 4;
// The networks of the comparisons, written into the set beside the application's (the model
// writer's names): the int8 set's joint with its output layer in float32, and the
// preprocessor with the front end's older framing.
constexpr const char* kFloatJoint = "FloatJoint.mlmodelc";
constexpr const char* kReflectPreprocessor = "ReflectPreprocessor.mlmodelc";

// Forwards to a loaded model and adds up the time its predictions take.
class TimedModel final : public testing_support::ForwardingModel {
 public:
  using ForwardingModel::ForwardingModel;

  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    const auto start = Clock::now();
    platform::DictionaryFeatureProvider output = ForwardingModel::prediction(input);
    add(start);
    return output;
  }
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input,
                                                 platform::ModelState& state) override {
    const auto start = Clock::now();
    platform::DictionaryFeatureProvider output = ForwardingModel::prediction(input, state);
    add(start);
    return output;
  }

  double seconds() const { return static_cast<double>(nanoseconds_.load()) * 1e-9; }
  std::int64_t calls() const { return calls_.load(); }
  void reset() {
    nanoseconds_ = 0;
    calls_ = 0;
  }

 private:
  void add(Clock::time_point start) {
    nanoseconds_ += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    ++calls_;
  }

  std::atomic<std::int64_t> nanoseconds_{0};
  std::atomic<std::int64_t> calls_{0};
};

// The recognizer's window decoder with the settings of the fixed-windows road: the cores
// counted as free whatever the load, and at most as many windows at once as calls of
// kThreads threads fit them.
class FixedWindowsDecoder final : public rivulet::WindowDecoder {
 public:
  explicit FixedWindowsDecoder(std::unique_ptr<rivulet::WindowDecoder> inner) : inner_(std::move(inner)) {}

  rivulet::WindowDecoderFacts facts() const override { return inner_->facts(); }
  rivulet::LongAudioSettings longAudioSettings() const override {
    rivulet::LongAudioSettings settings = inner_->longAudioSettings();
    settings.chunkConcurrency = std::max(1, platform::physicalCores() / kThreads);
    settings.threadsPerCall = kThreads;
    settings.freeCores = settings.chunkConcurrency * kThreads;
    return settings;
  }
  std::unique_ptr<rivulet::WindowDecoder> makeWorkerClone() const override {
    auto clone = inner_->makeWorkerClone();
    return clone ? std::make_unique<FixedWindowsDecoder>(std::move(clone)) : nullptr;
  }
  std::optional<std::vector<rivulet::FrameToken>> decodeWindow(
      std::vector<float> samples, std::int64_t actualAudioFrames, const rivulet::TdtWindowOptions& window,
      const rivulet::WindowDecodingContext& context) override {
    return inner_->decodeWindow(std::move(samples), actualAudioFrames, window, context);
  }
  std::shared_ptr<const rivulet::Vocabulary> vocabulary() const override { return inner_->vocabulary(); }
  rivulet::ASRResult transcriptOf(const std::vector<rivulet::FrameToken>& tokens) const override {
    return inner_->transcriptOf(tokens);
  }

 private:
  std::unique_ptr<rivulet::WindowDecoder> inner_;
};

// One measured transcription of the minute.
struct Run {
  double total = 0;
  double cpu = 0;         // processor time of the whole process, all threads
  double pageFaults = 0;  // minor faults of the whole process: memory mapped afresh
  double preprocessor = 0;
  double encoder = 0;
  double decoder = 0;
  double joint = 0;
  std::int64_t encoderCalls = 0;
  std::int64_t decoderCalls = 0;
  std::int64_t jointCalls = 0;       // whole-joint and decision-step calls
  std::int64_t projectionCalls = 0;  // of the joint's projection step
  std::size_t tokens = 0;
  std::uint32_t tokenHash = 0;  // of the emitted token ids, in order
};

// FNV-1a over the token ids: equal for equal transcripts, and exact in a double.
std::uint32_t hashOf(const std::vector<rivulet::TokenTiming>& tokens) {
  std::uint32_t hash = 2166136261u;
  for (const rivulet::TokenTiming& token : tokens) {
    auto id = static_cast<std::uint64_t>(token.tokenId);
    for (int byte = 0; byte < 8; ++byte, id >>= 8)
      hash = (hash ^ static_cast<std::uint32_t>(id & 0xff)) * 16777619u;
  }
  return hash;
}

double minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt);
}

std::shared_ptr<TimedModel> loadTimed(const std::filesystem::path& folder,
                                      const platform::ModelConfiguration& configuration) {
  return std::make_shared<TimedModel>(platform::Model::load(folder, configuration));
}

// Child mode: loads the set, transcribes once to warm up, then `runs` times, and prints
// the run with the median time as one `result key=value ...` line.
int measure(const std::filesystem::path& folder, int runs, const std::string& option) {
  const double loadBefore = oneMinuteLoad();
  platform::ModelConfiguration configuration = rivulet::AsrModels::defaultConfiguration();
  configuration.threadCount = kThreads;
  const auto preprocessor = loadTimed(
      folder / (option == "--reflect" ? kReflectPreprocessor : "Preprocessor.mlmodelc"), configuration);
  const auto encoder = loadTimed(folder / "Encoder.mlmodelc", configuration);
  const auto decoder = loadTimed(folder / "Decoder.mlmodelc", configuration);
  const std::filesystem::path jointFolder =
      folder / (option == "--float-joint" ? kFloatJoint : "JointDecisionv3.mlmodelc");
  const auto joint = loadTimed(jointFolder, configuration);
  // A set whose joint has its steps apart decodes through them; their time counts as the joint's.
  const rivulet::TdtJointSteps steps = rivulet::TdtJointSteps::loadBeside(*joint, jointFolder, configuration);
  const auto projection = steps ? std::make_shared<TimedModel>(steps.projection) : nullptr;
  const auto decision = steps ? std::make_shared<TimedModel>(steps.decision) : nullptr;
  if (option == "--mapped-buffers") {
    // The C library's own settings, as before the loader changed them: blocks above 32 MB
    // mapped for each call, the heap's top given back beyond 64 MB.
    ::mallopt(M_MMAP_MAX, 65536);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  }
  rivulet::AsrModels models;
  models.preprocessor = preprocessor;
  models.encoder = encoder;
  models.decoder = decoder;
  models.joint = joint;
  if (steps) models.jointSteps = {projection, decision};
  models.configuration = configuration;
  models.vocabulary = rivulet::AsrModels::loadVocabulary(folder, rivulet::AsrModelVersion::v3);
  models.version = rivulet::AsrModelVersion::v3;
  rivulet::AsrManager manager(rivulet::ASRConfig::defaultConfig(), models);
  if (option == "--fixed-windows") {
    manager.setChunkedTranscriber([](rivulet::AsrManager& recognizer,
                                     const rivulet::AudioSampleSource& source, std::int64_t totalSamples,
                                     rivulet::AsrManager::Clock::time_point start,
                                     const rivulet::AsrManager::ProgressHandler& progress,
                                     std::optional<rivulet::Language> language, std::stop_token stop) {
      const rivulet::ChunkProcessor processor(source, totalSamples, rivulet::AppLogger("ChunkProcessor"),
                                              rivulet::ChunkProcessor::kRecognizerOverlapSeconds,
                                              rivulet::ChunkProcessor::kRecognizerMelContextSamples,
                                              rivulet::ChunkProcessor::kRecognizerWarmupPrefixFrames);
      FixedWindowsDecoder decoder(std::make_unique<rivulet::AsrManagerWindowDecoder>(recognizer));
      return processor.process(decoder, start, progress, language, std::move(stop));
    });
  }

  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> minute(kMinuteSamples);
  for (float& sample : minute) sample = noise(random);

  std::vector<Run> measured;
  for (int index = 0; index <= runs; ++index) {  // index 0 is the warm-up
    for (const auto& model : {preprocessor, encoder, decoder, joint, projection, decision})
      if (model) model->reset();
    rivulet::TdtDecoderState state(manager.decoderLayerCount());
    const double cpuStart = processorSeconds();
    const double faultsStart = minorFaults();
    const auto start = Clock::now();
    const auto raised =
        option == "--raised"
            ? platform::RaisedPriority::whileOthersHoldCores(platform::RaisedPriority::raiseBySetpriority)
            : std::optional<platform::RaisedPriority>();
    const rivulet::ASRResult result = manager.transcribe(std::span<const float>(minute), state);
    Run run;
    run.total = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = processorSeconds() - cpuStart;
    run.pageFaults = minorFaults() - faultsStart;
    run.preprocessor = preprocessor->seconds();
    run.encoder = encoder->seconds();
    run.decoder = decoder->seconds();
    run.joint = joint->seconds() + (steps ? projection->seconds() + decision->seconds() : 0.0);
    run.encoderCalls = encoder->calls();
    run.decoderCalls = decoder->calls();
    run.jointCalls = joint->calls() + (steps ? decision->calls() : 0);
    run.projectionCalls = steps ? projection->calls() : 0;
    run.tokens = result.tokenTimings ? result.tokenTimings->size() : 0;
    run.tokenHash = result.tokenTimings ? hashOf(*result.tokenTimings) : 0;
    if (index > 0) measured.push_back(run);
  }
  std::sort(measured.begin(), measured.end(), [](const Run& a, const Run& b) { return a.total < b.total; });
  const Run& median = measured[measured.size() / 2];
  std::printf(
      "result total=%.4f cpu=%.3f faults=%.0f fastest=%.4f slowest=%.4f preprocessor=%.4f encoder=%.4f "
      "decoder=%.4f "
      "joint=%.4f "
      "encoder_calls=%lld decoder_calls=%lld joint_calls=%lld projection_calls=%lld tokens=%zu token_hash=%u "
      "peak_mb=%.0f "
      "load_before=%.2f load_after=%.2f\n",
      median.total, median.cpu, median.pageFaults, measured.front().total, measured.back().total,
      median.preprocessor, median.encoder, median.decoder, median.joint,
      static_cast<long long>(median.encoderCalls), static_cast<long long>(median.decoderCalls),
      static_cast<long long>(median.jointCalls), static_cast<long long>(median.projectionCalls),
      median.tokens, median.tokenHash, quedra::bench::peakResidentMegabytes(), loadBefore, oneMinuteLoad());
  return 0;
}

// The shapes of window decoding the long-audio driver chooses between: `atOnce` windows
// side by side, each call on at most `threads` operator threads.
struct WindowShape {
  int atOnce;
  int threads;
};
constexpr WindowShape kWindowShapes[] = {{1, 1}, {1, 2}, {1, 4}, {2, 1}, {2, 2}, {2, 4},
                                         {3, 2}, {4, 1}, {4, 2}, {5, 1}, {8, 1}};

// Child mode: one 15 s window (the driver's shape) decoded by `atOnce` recognizers at once,
// for each shape; prints the median wall time of a round and the seconds per window it
// gives (round over windows), after a warm-up round. The window parallelism rule's
// estimate is tuned from these figures.
int measureWindowShapes(const std::filesystem::path& folder, int runs) {
  rivulet::AsrModels models = quedra::bench::loadBenchModelSet(folder, kThreads);
  std::vector<std::unique_ptr<rivulet::AsrManager>> managers;
  for (int i = 0; i < 8; ++i) {
    managers.push_back(std::make_unique<rivulet::AsrManager>(rivulet::ASRConfig::defaultConfig(), models));
  }
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> window(rivulet::ASRConstants::maxModelSamples);
  for (float& sample : window) sample = noise(random);

  double soloOneThread = 0;
  double soloProcessor = 0;
  std::vector<double> threadConstants;  // from one window on 2 and on 4 threads
  std::vector<double> sideBySide;       // processor time per window at once, over a lone one's
  std::printf("window shapes: one 15 s window per recognizer, median of %d rounds, load %.2f\n", runs,
              oneMinuteLoad());
  for (const WindowShape shape : kWindowShapes) {
    std::vector<double> rounds;
    std::vector<double> processor;  // of the whole process, all threads
    for (int round = 0; round <= runs; ++round) {
      std::barrier start(shape.atOnce + 1);
      std::vector<std::jthread> workers;
      for (int i = 0; i < shape.atOnce; ++i) {
        workers.emplace_back([&, i] {
          const platform::ModelCallThreadLimit limit(shape.threads);
          rivulet::TdtDecoderState state(managers[static_cast<std::size_t>(i)]->decoderLayerCount());
          start.arrive_and_wait();
          managers[static_cast<std::size_t>(i)]->transcribe(std::span<const float>(window), state);
        });
      }
      start.arrive_and_wait();
      const double cpuStart = processorSeconds();
      const auto begin = Clock::now();
      workers.clear();  // joins
      if (round > 0) {
        rounds.push_back(std::chrono::duration<double>(Clock::now() - begin).count());
        processor.push_back(processorSeconds() - cpuStart);
      }
    }
    std::sort(rounds.begin(), rounds.end());
    std::sort(processor.begin(), processor.end());
    const double median = rounds[rounds.size() / 2];
    const double perWindow = median / shape.atOnce;
    const double processorPerWindow = processor[processor.size() / 2] / shape.atOnce;
    if (shape.atOnce == 1 && shape.threads == 1) {
      soloOneThread = median;
      soloProcessor = processorPerWindow;
    }
    if (shape.atOnce == 1 && shape.threads > 1) {
      // The rule's speed-up t / (1 + c (t - 1)) solved for c.
      threadConstants.push_back((shape.threads * median / soloOneThread - 1) / (shape.threads - 1));
    }
    if (shape.atOnce > 1 && shape.threads == 1) sideBySide.push_back(processorPerWindow / soloProcessor);
    std::printf(
        "  %d at once x %d threads: round %.3f s (%.3f-%.3f), %.3f s per window, %.2fx one window "
        "on one thread; processor %.3f s per window\n",
        shape.atOnce, shape.threads, median, rounds.front(), rounds.back(), perWindow,
        soloOneThread / perWindow, processorPerWindow);
  }
  std::printf("  the window rule's constants from these: thread constant");
  for (const double c : threadConstants) std::printf(" %.3f", c);
  std::printf(" (2, 4 threads); side by side");
  for (const double factor : sideBySide) std::printf(" %.2f", factor);
  std::printf(" (2, 4, 5, 8 windows at once)\n  load after %.2f\n", oneMinuteLoad());
  return 0;
}

// Mode `--encoder-window <folder> <runs> [threads]`: the encoder alone on one full 15 s
// window (the preprocessor's features of noise), called `runs` times after a warm-up call on
// the calling thread; prints the median, fastest and slowest call, and per call the page
// faults (memory mapped afresh) and the processor time of all threads.
int measureEncoderWindow(const std::filesystem::path& folder, int runs, int threads) {
  const quedra::bench::NoiseEncoderWindow loaded = quedra::bench::noiseEncoderWindow(folder, threads);
  const auto& encoder = loaded.encoder;
  const platform::DictionaryFeatureProvider& encoderInput = loaded.input;
  // The first two calls, which the first dictation pays (an executor may profile the first
  // and optimize on the second).
  double firstCalls[2] = {};
  for (double& call : firstCalls) {
    const auto start = Clock::now();
    encoder->prediction(encoderInput);
    call = std::chrono::duration<double>(Clock::now() - start).count();
  }

  const double loadBefore = oneMinuteLoad();
  std::vector<double> times;
  const double faultsStart = minorFaults();
  const double cpuStart = processorSeconds();
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    encoder->prediction(encoderInput);
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const double faults = (minorFaults() - faultsStart) / runs;
  const double cpu = (processorSeconds() - cpuStart) / runs;
  std::sort(times.begin(), times.end());
  std::printf(
      "encoder window: %d threads, median %.4f s (%.4f-%.4f) of %d calls, first calls %.3f and %.3f s, %.0f "
      "page faults and %.3f s processor per call, peak %.0f MB, load %.2f->%.2f\n",
      threads, times[times.size() / 2], times.front(), times.back(), runs, firstCalls[0], firstCalls[1],
      faults, cpu, quedra::bench::peakResidentMegabytes(), loadBefore, oneMinuteLoad());
  return 0;
}

// Mode `--joint-calls <folder> <runs> [threads]`: each kind of joint call `runs` times on
// random frames of one 15 s window and a random network output, after a warm-up; prints
// the median wall time and the processor time (all threads) per call.
int measureJointCalls(const std::filesystem::path& folder, int runs, int threads) {
  platform::ModelConfiguration configuration = rivulet::AsrModels::defaultConfiguration();
  configuration.threadCount = threads;
  const std::filesystem::path jointFolder = folder / "JointDecisionv3.mlmodelc";
  const auto joint = platform::Model::load(jointFolder, configuration);
  const rivulet::TdtJointSteps steps = rivulet::TdtJointSteps::loadBeside(*joint, jointFolder, configuration);
  constexpr std::int64_t kFrames = 188;
  std::mt19937 random(9);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  const auto randomArray = [&](std::vector<std::int64_t> shape) {
    platform::MultiArray array(std::move(shape), platform::MultiArrayDataType::float32);
    for (std::int64_t i = 0; i < array.count(); ++i) array.data<float>()[i] = normal(random);
    return array;
  };
  const platform::MultiArray frames = randomArray({1, 1024, kFrames});
  const platform::MultiArray frame = randomArray({1, 1024, 1});
  const platform::MultiArray decoder = randomArray({1, 640, 1});
  const platform::DictionaryFeatureProvider whole({{rivulet::ParakeetFeatureNames::encoderStep, frame},
                                                   {rivulet::ParakeetFeatureNames::decoderStep, decoder}});
  const auto time = [&](const char* what, platform::Model& model, const platform::FeatureProvider& input) {
    for (int i = 0; i < 10; ++i) model.prediction(input);
    std::vector<double> times;
    const double cpuStart = processorSeconds();
    for (int i = 0; i < runs; ++i) {
      const auto start = Clock::now();
      model.prediction(input);
      times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const double cpu = (processorSeconds() - cpuStart) / runs;
    std::sort(times.begin(), times.end());
    std::printf("  %-34s %8.3f ms wall (%.3f-%.3f), %8.3f ms processor per call\n", what,
                1e3 * times[times.size() / 2], 1e3 * times.front(), 1e3 * times.back(), 1e3 * cpu);
  };
  std::printf("joint calls of %s, %d threads, median of %d, load %.2f\n", jointFolder.c_str(), threads, runs,
              oneMinuteLoad());
  time("whole joint, one frame", *joint, whole);
  if (steps) {
    const platform::DictionaryFeatureProvider window({{rivulet::ParakeetFeatureNames::encoder, frames}});
    const platform::DictionaryFeatureProvider network({{rivulet::ParakeetFeatureNames::decoder, decoder}});
    const platform::MultiArray rows =
        *steps.projection->prediction(window).featureValue(rivulet::ParakeetFeatureNames::encoderProjection);
    const platform::MultiArray row = randomArray({1, rows.shape()[1]});
    const platform::MultiArray projected =
        *steps.projection->prediction(network).featureValue(rivulet::ParakeetFeatureNames::decoderProjection);
    const platform::DictionaryFeatureProvider decide(
        {{rivulet::ParakeetFeatureNames::encoderProjection, row},
         {rivulet::ParakeetFeatureNames::decoderProjection, projected}});
    time("decision step, one frame", *steps.decision, decide);
    time("projection of a network output", *steps.projection, network);
    time("projection of a window (188 frames)", *steps.projection, window);
  }
  std::printf("  load after %.2f\n", oneMinuteLoad());
  return 0;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Child mode: the model converter writes the set from a synthetic checkpoint of the real
// shape, so the graphs measured are the ones users run; `layers` (empty: the real 24) is the
// encoder's depth.
int writeModels(const std::string& folder, const std::string& precision, const std::string& layers) {
  const std::string command = "/usr/bin/python3 " + quoted(BENCH_MODEL_WRITER) + " " + quoted(folder) + " " +
                              quoted(precision) + (layers.empty() ? "" : " " + quoted(layers));
  const int status = std::system(command.c_str());
  if (status != 0) std::cerr << "writing the model set failed: " << command << "\n";
  return status == 0 ? 0 : 1;
}

// This program, found once: a rebuild while it runs replaces the file.
const std::filesystem::path& program() {
  static const std::filesystem::path path = std::filesystem::canonical("/proc/self/exe");
  return path;
}

// The child processes that ended with a status other than 0.
int failedChildren = 0;

// Runs a child mode of this program and returns the values of its `result` line (empty
// when it printed none).
std::map<std::string, double> runChild(const std::string& arguments) {
  const std::string command = quoted(std::filesystem::canonical("/proc/self/exe").string()) + " " + arguments;
  std::map<std::string, double> values;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    ++failedChildren;
    return values;
  }
  char line[2048];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (text.rfind("result ", 0) != 0) {
      std::cout << text;
      continue;
    }
    std::istringstream fields(text.substr(7));
    std::string field;
    while (fields >> field) {
      const auto equals = field.find('=');
      if (equals != std::string::npos) values[field.substr(0, equals)] = std::stod(field.substr(equals + 1));
    }
  }
  if (::pclose(pipe) != 0) ++failedChildren;
  return values;
}

// Processes that keep one core each busy until they are stopped.
class BusyProcesses {
 public:
  explicit BusyProcesses(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive an aborted run
        volatile std::uint64_t state = static_cast<std::uint64_t>(i) + 1;
        for (;;) state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyProcesses() {
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  BusyProcesses(const BusyProcesses&) = delete;
  BusyProcesses& operator=(const BusyProcesses&) = delete;

 private:
  std::vector<pid_t> pids_;
};

void printRow(const std::string& precision, const std::string& condition,
              const std::map<std::string, double>& r) {
  if (r.empty()) {
    std::printf("%-16s %-7s  (the measuring process failed)\n", precision.c_str(), condition.c_str());
    return;
  }
  const double windows = std::max(1.0, r.at("encoder_calls"));
  const double modelTime = r.at("preprocessor") + r.at("encoder") + r.at("decoder") + r.at("joint");
  std::printf(
      "%-16s %-7s RTF %.4f (%.4f-%.4f), processor %.1f s, %.0f page faults | encoder %.3f s, %.0f windows, "
      "%.3f s/window | "
      "joint %.3f s, %.0f "
      "calls (+%.0f projections), "
      "%.3f ms/call | decoder %.3f s, %.0f calls | preprocessor %.3f s | models/wall %.2f | peak %.0f MB | "
      "load %.2f->%.2f | %.0f tokens\n",
      precision.c_str(), condition.c_str(), r.at("total") / kAudioSeconds, r.at("fastest") / kAudioSeconds,
      r.at("slowest") / kAudioSeconds, r.at("cpu"), r.at("faults"), r.at("encoder"), windows,
      r.at("encoder") / windows, r.at("joint"), r.at("joint_calls"),
      r.count("projection_calls") ? r.at("projection_calls") : 0.0,
      1000.0 * r.at("joint") / std::max(1.0, r.at("joint_calls")), r.at("decoder"), r.at("decoder_calls"),
      r.at("preprocessor"), modelTime / r.at("total"), r.at("peak_mb"), r.at("load_before"),
      r.at("load_after"), r.at("tokens"));
}

// One way of running a precision's model set: its label and the measuring option.
struct Variant {
  std::string label;
  std::string option;
};

std::vector<Variant> variantsOf(const std::string& precision, bool withVariants) {
  std::vector<Variant> variants{{"shipped", ""}};
  if (!withVariants) return variants;
  variants.push_back({"mapped", "--mapped-buffers"});
  variants.push_back({"reflect", "--reflect"});
  if (precision == "int8") variants.push_back({"float-joint", "--float-joint"});
  variants.push_back({"fixed-windows", "--fixed-windows"});
  return variants;
}

struct Options {
  int runs = 3;
  std::vector<std::string> precisions{"int8", "float32"};
  std::vector<std::string> variantsOf{"int8", "float32"};  // the precisions whose variants run
  bool withLoad = true;
  bool windowShapes = false;   // the window shapes of each set, quiet, before its variants
  std::filesystem::path sets;  // empty: written afresh into a temporary folder, removed after
  std::string layers;          // the encoder layers of the sets written; empty: the real 24
};

int orchestrate(const Options& options) {
  const bool keepSets = !options.sets.empty();
  const auto base =
      keepSets ? options.sets
               : std::filesystem::temp_directory_path() / ("parakeet-rtf-" + std::to_string(::getpid()));
  std::printf(
      "60 s of audio, %d threads per model call, median of %d runs after a warm-up; "
      "loaded = %d busy processes beside it; cores online %ld\n",
      kThreads, options.runs, kBusyProcesses, ::sysconf(_SC_NPROCESSORS_ONLN));
  std::map<std::string, std::map<std::string, double>> quietResults;
  for (const std::string& precision : options.precisions) {
    const std::filesystem::path folder = base / precision;
    if (!keepSets || !std::filesystem::exists(folder)) {
      runChild("--write-models " + quoted(folder.string()) + " " + precision +
               (options.layers.empty() ? "" : " " + options.layers));
    }
    if (options.windowShapes) {
      runChild("--window-shapes " + quoted(folder.string()) + " " + std::to_string(options.runs));
    }
    const bool withVariants = std::find(options.variantsOf.begin(), options.variantsOf.end(), precision) !=
                              options.variantsOf.end();
    for (const Variant& variant : variantsOf(precision, withVariants)) {
      const std::string arguments = "--measure " + quoted(folder.string()) + " " + precision + " " +
                                    std::to_string(options.runs) +
                                    (variant.option.empty() ? "" : " " + variant.option);
      const std::string name = precision + " " + variant.label;
      quietResults[name] = runChild(arguments);
      printRow(name, "quiet", quietResults[name]);
      const auto& shipped = quietResults[precision + " shipped"];
      if (variant.label != "shipped" && !shipped.empty() && !quietResults[name].empty()) {
        std::printf(
            "%-16s tokens %s the shipped set's\n", name.c_str(),
            quietResults[name].at("token_hash") == shipped.at("token_hash") ? "the same as" : "DIFFER from");
      }
      if (options.withLoad) {
        const BusyProcesses busy(kBusyProcesses);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto loaded = runChild(arguments);
        printRow(name, "loaded", loaded);
        const auto ratios = [&](const std::map<std::string, double>& beside, const char* what) {
          if (beside.empty() || quietResults[name].empty()) return;
          std::printf("%-16s %s/quiet RTF %.2fx, encoder per window %.2fx\n", name.c_str(), what,
                      beside.at("total") / quietResults[name].at("total"),
                      beside.at("encoder") / quietResults[name].at("encoder"));
        };
        ratios(loaded, "loaded");
        if (variant.label == "shipped") {
          // As the application runs a dictation the user waits for: raised while others hold cores.
          const auto raised = runChild(arguments + " --raised");
          printRow(name, "raised", raised);
          ratios(raised, "raised");
        }
      }
    }
    if (!keepSets) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }

  std::printf("\nRatios of this run (quiet):\n");
  const auto ratio = [&](const std::string& over, const std::string& under, const char* what) {
    const auto a = quietResults.find(over);
    const auto b = quietResults.find(under);
    if (a == quietResults.end() || b == quietResults.end() || a->second.empty() || b->second.empty()) return;
    std::printf("%-34s RTF %.2fx, encoder per window %.2fx, joint per call %.2fx\n", what,
                a->second.at("total") / b->second.at("total"),
                (a->second.at("encoder") / std::max(1.0, a->second.at("encoder_calls"))) /
                    (b->second.at("encoder") / std::max(1.0, b->second.at("encoder_calls"))),
                (a->second.at("joint") / std::max(1.0, a->second.at("joint_calls"))) /
                    (b->second.at("joint") / std::max(1.0, b->second.at("joint_calls"))));
  };
  for (const std::string& precision : options.precisions) {
    for (const char* label : {"mapped", "reflect", "float-joint", "fixed-windows"}) {
      ratio(precision + " " + label, precision + " shipped",
            (precision + " " + label + " / shipped").c_str());
    }
  }
  ratio("float32 shipped", "int8 shipped", "float32 / int8 shipped");
  if (!keepSets) {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  return failedChildren == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(
          argc, argv,
          {"usage: bench_parakeet_rtf [--runs N] [--precision int8|float32] [--variants-of int8|float32] "
           "[--quiet-only] [--no-variants] [--window-shapes] [--sets <folder>] [--layers N]\n",
           {"--runs", "--precision", "--variants-of", "--sets", "--layers"},
           {"--quiet-only", "--no-variants", "--window-shapes", "--write-models", "--encoder-window",
            "--joint-calls", "--measure", "--mapped-buffers", "--reflect", "--float-joint", "--fixed-windows",
            "--raised"}},
          std::cout, std::cerr))
    return *status;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if ((arguments.size() == 3 || arguments.size() == 4) && arguments[0] == "--write-models")
    return writeModels(arguments[1], arguments[2], arguments.size() == 4 ? arguments[3] : "");
  if ((arguments.size() == 3 || arguments.size() == 4) && arguments[0] == "--encoder-window") {
    quedra::bench::printProcessorLine();
    return measureEncoderWindow(arguments[1], std::max(1, std::stoi(arguments[2])),
                                arguments.size() == 4 ? std::max(1, std::stoi(arguments[3])) : kThreads);
  }
  if ((arguments.size() == 3 || arguments.size() == 4) && arguments[0] == "--joint-calls") {
    return measureJointCalls(arguments[1], std::max(1, std::stoi(arguments[2])),
                             arguments.size() == 4 ? std::max(1, std::stoi(arguments[3])) : kThreads);
  }
  if (arguments.size() == 3 && arguments[0] == "--window-shapes")
    return measureWindowShapes(arguments[1], std::max(1, std::stoi(arguments[2])));
  if ((arguments.size() == 4 || arguments.size() == 5) && arguments[0] == "--measure") {
    return measure(arguments[1], std::max(1, std::stoi(arguments[3])),
                   arguments.size() == 5 ? arguments[4] : "");
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // rows appear as they are measured
  quedra::bench::printProcessorLine();
  program();
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const bool hasValue = i + 1 < arguments.size();
    if (arguments[i] == "--runs" && hasValue) {
      options.runs = std::max(1, std::stoi(arguments[++i]));
    } else if (arguments[i] == "--precision" && hasValue) {
      options.precisions = {arguments[++i]};
    } else if (arguments[i] == "--variants-of" && hasValue) {
      options.variantsOf = {arguments[++i]};
    } else if (arguments[i] == "--quiet-only") {
      options.withLoad = false;
    } else if (arguments[i] == "--window-shapes") {
      options.windowShapes = true;
    } else if (arguments[i] == "--no-variants") {
      options.variantsOf.clear();
    } else if (arguments[i] == "--sets" && hasValue) {
      options.sets = std::filesystem::absolute(arguments[++i]);
    } else if (arguments[i] == "--layers" && hasValue) {
      options.layers = std::to_string(std::max(1, std::stoi(arguments[++i])));
    } else {
      std::cerr
          << "usage: bench_parakeet_rtf [--runs N] [--precision int8|float32] [--variants-of int8|float32] "
             "[--quiet-only] [--no-variants] [--window-shapes] [--sets <folder>] [--layers N]\n";
      return 2;
    }
  }
  return orchestrate(options);
}
