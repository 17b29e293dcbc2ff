// Whisper on a converted real checkpoint and real recordings through Susurra's own API, the
// road the application takes: every recording transcribed RUNS times greedily (temperature
// 0, no fallback, English) after one warm-up run, each run timed from the samples to the
// text. Prints the median and best of the runs' real-time factor (all recordings' time over
// their audio) and of the decoding loop's time per token (the model calls and the loop's own
// work over its steps), the steps of a run and the first recording's text, in the form
// bench/whisper/publisher_reference/run_publisher.py prints for the publisher's package, which
// compare_publisher.sh runs beside it. Not run by ctest.
//
//   bench_whisper_real_speech MODEL_FOLDER THREADS RUNS WAV...
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/main/Susurra.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace {

namespace fs = std::filesystem;

struct Run {
  double rtf = 0;
  double msPerToken = 0;
  double steps = 0;
  std::string firstText;
};

Run transcribeAll(susurra::Susurra& whisper, const std::vector<std::vector<float>>& recordings,
                  double audioSeconds) {
  susurra::DecodingOptions options;
  options.language = "en";
  options.temperature = 0;
  options.temperatureFallbackCount = 0;
  Run run;
  double loopSeconds = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const auto& samples : recordings) {
    std::string text;
    for (const auto& result : whisper.transcribe(samples, options)) {
      const auto timings = result->timings();
      loopSeconds += timings.decodingPredictions + timings.decodingNonPrediction;
      run.steps += timings.totalDecodingLoops;
      text += result->text();
    }
    if (run.firstText.empty()) run.firstText = text;
  }
  run.rtf = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / audioSeconds;
  run.msPerToken = 1000 * loopSeconds / std::max(run.steps, 1.0);
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: bench_whisper_real_speech MODEL_FOLDER THREADS RUNS WAV...\n";
  if (const auto status = quedra::bench::screenArguments(argc, argv, {kUsage}, std::cout, std::cerr))
    return *status;
  if (argc < 5) {
    std::cerr << kUsage;
    return 2;
  }
  quedra::bench::printProcessorLine();
  const fs::path folder = argv[1];
  const int threads = std::atoi(argv[2]);
  const int runs = std::max(1, std::atoi(argv[3]));
  std::vector<std::vector<float>> recordings;
  double audioSeconds = 0;
  for (int i = 4; i < argc; ++i) {
    recordings.push_back(susurra::AudioProcessor::loadAudioAsFloatArray(argv[i]));
    audioSeconds += static_cast<double>(recordings.back().size()) / 16000;
  }
  const fs::path tokenizers =
      fs::temp_directory_path() / ("whisper-real-speech-" + std::to_string(::getpid()));
  susurra::SusurraConfig config;
  config.modelFolder = folder.string();
  config.tokenizerFolder = tokenizers;
  config.verbose = false;
  config.load = true;
  config.download = false;
  const auto whisper = susurra::Susurra::create(config);
  const platform::ModelCallThreadLimit limit(threads);
  transcribeAll(*whisper, recordings, audioSeconds);  // warm-up
  std::vector<double> rtfs;
  std::vector<double> perToken;
  Run last;
  for (int i = 0; i < runs; ++i) {
    last = transcribeAll(*whisper, recordings, audioSeconds);
    rtfs.push_back(last.rtf);
    perToken.push_back(last.msPerToken);
  }
  std::printf(
      "ours %s: %d threads, rtf median %.4f best %.4f, ms/token median %.2f best %.2f, %.0f loop steps "
      "over %.1f s, text: %s\n",
      folder.filename().c_str(), threads, median(rtfs), *std::min_element(rtfs.begin(), rtfs.end()),
      median(perToken), *std::min_element(perToken.begin(), perToken.end()), last.steps, audioSeconds,
      last.firstText.substr(0, 60).c_str());
  fs::remove_all(tokenizers);
  return 0;
}
