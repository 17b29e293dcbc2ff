// One recording through the two roads a Whisper transcript takes in the application, side by
// side in one run on the same converted set and the same audio:
//  - eval: the "--eval-transcribe" mode's path (EvalRunner::run), the model loaded and the
//    engine called on the calling thread;
//  - app: the controller's Transcription service as a finished dictation starts it, with
//    the model loaded the way the Models page loads it (ModelLoading on the background),
//    the production background (a thread per job) and the Qt main loop, through
//    normalization to delivery (the clipboard is a double that keeps the text, so the run
//    needs no display; auto-paste is off).
// Each iteration is one recording from the hand-over to the idle phase (app) or one record
// (eval); the models are loaded before timing starts.
//
// The set is converted from the synthetic large-v3-turbo stand-in
// (tests/tools/write_synthetic_whisper_hub.py --large-v3-turbo) into a scratch data folder
// by the model converter in a child process, unless --data-home names a folder that
// already holds it. Scratch settings folders keep the user's settings untouched. Not run
// by ctest. On a busy machine compare the two rows of one run only.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/ModelLoading.hpp"
#include "Quedra/controller/Transcription.hpp"
#include "Quedra/modes/EvalRunner.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/speech/registry/LocalSpeech.hpp"
#include "Quedra/stores/BuiltinNormalizer.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "bench/support/KeptPasteboard.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"

namespace {

constexpr const char* kModel = "openai_whisper-large-v3-v20240930_turbo";
constexpr int kRate = 16000;
constexpr double kSeconds = 3.0;  // about an eight-word dictation

std::filesystem::path scratch;
std::filesystem::path recording;  // the audio every iteration copies

using quedra::bench::KeptPasteboard;

// A mono 16-bit file of a tone with a slow swell: loud enough for the speech gate.
void writeRecording(const std::filesystem::path& path) {
  const auto frames = static_cast<std::uint32_t>(kSeconds * kRate);
  std::ofstream file(path, std::ios::binary);
  auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  file.write("RIFF", 4);
  put(36 + frames * 2, 4);
  file.write("WAVEfmt ", 8);
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(kRate, 4);
  put(kRate * 2, 4);
  put(2, 2);
  put(16, 2);
  file.write("data", 4);
  put(frames * 2, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double sample = 0.3 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t));
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(sample * 32767)), 2);
  }
}

std::filesystem::path freshCopy(int index) {
  const auto copy = scratch / ("dictation-" + std::to_string(index) + ".wav");
  std::filesystem::copy_file(recording, copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

void evalRoad(benchmark::State& state) {
  const auto engine = quedra::LocalSpeech::load(kModel, [](const std::string&) {});
  quedra::EvalRunner::Dependencies dependencies;
  dependencies.loadEngine = [engine](const std::string&) { return engine; };
  dependencies.normalizer = std::make_shared<quedra::BuiltinNormalizer>();
  dependencies.sha256 = [](const std::filesystem::path&) { return std::optional<std::string>("-"); };
  int index = 0;
  std::string text;
  for (auto _ : state) {
    state.PauseTiming();
    const auto file = freshCopy(index++);
    state.ResumeTiming();
    const auto records = quedra::EvalRunner::run(dependencies, kModel, {file.string()});
    text = records.front().final.value_or("");
  }
  state.SetLabel(text.substr(0, 40));
}

// Runs the Qt main loop until `done`.
template <typename Done>
void runLoopUntil(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void appRoad(benchmark::State& state) {
  quedra::Controller controller(std::make_shared<quedra::InMemoryHistoryStorage>(),
                                std::make_shared<quedra::InMemoryStatsStorage>(), nullptr);
  auto pasteboard = std::make_shared<KeptPasteboard>();
  auto& services = controller.services();
  services.delivery.pasteboard = pasteboard;
  services.delivery.frontmostApp = [] { return std::optional<quedra::DestinationApp>(); };
  services.delivery.quedraIsFrontmost = [] { return false; };
  controller.autoPaste.set(false);
  controller.model.set(kModel);
  controller.language.set("en");
  controller.models().load();
  runLoopUntil([&] { return controller.phase() == quedra::ControllerPhase::idle; });
  if (!controller.engine) {
    state.SkipWithError(("the model did not load: " + controller.status()).c_str());
    return;
  }
  int index = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto file = freshCopy(index++);
    state.ResumeTiming();
    controller.transcription().begin({.url = file, .duration = kSeconds, .peak = -10});
    runLoopUntil([&] { return controller.phase() == quedra::ControllerPhase::idle; });
  }
  state.SetLabel(pasteboard->last.substr(0, 40));
}

void setEnvironment(const char* name, const std::filesystem::path& value) {
  std::filesystem::create_directories(value);
  ::setenv(name, value.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(
          argc, argv,
          {"usage: bench_whisper_app_road [--data-home FOLDER] [--benchmark_...]\n",
           {"--data-home"},
           {},
           true},
          std::cout, std::cerr))
    return *status;
  quedra::bench::printProcessorLine();
  std::filesystem::path dataHome;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--data-home" && i + 1 < argc) {
      dataHome = argv[i + 1];
      for (int j = i + 2; j < argc; ++j) argv[j - 2] = argv[j];
      argc -= 2;
      break;
    }
  }
  scratch = std::filesystem::temp_directory_path() / ("whisper-app-road-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  setEnvironment("HOME", scratch / "home");
  setEnvironment("XDG_CONFIG_HOME", scratch / "config");
  setEnvironment("XDG_CACHE_HOME", scratch / "cache");
  if (dataHome.empty()) {
    dataHome = scratch / "data";
    const std::string source = QUEDRA_SOURCE_DIR;
    const std::string command = "PYTHONPATH=" + source + "/tools:" + source +
                                "/tests/tools PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 " + source +
                                "/tests/tools/write_synthetic_whisper_hub.py " + (scratch / "hub").string() +
                                " --large-v3-turbo && XDG_DATA_HOME=" + dataHome.string() +
                                " PYTHONPATH=" + source +
                                "/tools PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m model_convert " +
                                (scratch / "hub").string() + " >/dev/null";
    if (std::system(command.c_str()) != 0) {
      std::cerr << "converting the stand-in failed: " << command << "\n";
      return 1;
    }
  }
  setEnvironment("XDG_DATA_HOME", dataHome);
  recording = scratch / "recording.wav";
  writeRecording(recording);

  QCoreApplication application(argc, argv);
  benchmark::RegisterBenchmark("whisperRoad/eval", evalRoad)->Unit(benchmark::kSecond)->Iterations(2);
  benchmark::RegisterBenchmark("whisperRoad/app", appRoad)->Unit(benchmark::kSecond)->Iterations(2);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(scratch);
  return 0;
}
