// The offline Parakeet Unified recognizer and the Canary recognizer at their real shapes
// (random weights, written by write_unified_models.py), each transcribing 60 s of noise
// with 4 threads per model call, beside the Parakeet TDT recognizer measured in the same run
// by bench_parakeet_rtf on its own set. Prints the real-time factor of each (the median
// of the runs after a warm-up that is not counted) and, for the two new recognizers, the
// time in each model. Random weights make Canary's decoder fill its whole token buffer in
// every window: its figure is the worst case.
//
//   bench_unified_rtf [--runs N] [--sets <folder>] [--layers N]
//
// `--sets` keeps the written model sets there and reuses those already present (writing
// them takes minutes and gigabytes: run the program under flock /tmp/bigmem.lock); `--layers`
// writes every set with that many encoder and decoder layers, for a smoke run (its figures say
// nothing). The run ends with 1 when a recognizer gave no figure. Not run by ctest.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Rivulet/asr/canary/CanaryManager.hpp"
#include "Rivulet/asr/unified/UnifiedAsrManager.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "bench/support/TimedModel.hpp"
#include "platform/ml/Model.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kThreads = 4;
constexpr double kAudioSeconds = 60.0;
using quedra::bench::TimedModel;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

bool run(const std::string& command) {
  std::printf("$ %s\n", command.c_str());
  std::fflush(stdout);
  return std::system(command.c_str()) == 0;
}

// The values of the `result key=value ...` line a child prints (echoing its other lines).
std::map<std::string, double> resultOf(const std::string& command) {
  std::map<std::string, double> values;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return values;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    const std::string text(line);
    if (text.rfind("result ", 0) != 0) continue;
    std::istringstream fields(text.substr(7));
    std::string field;
    while (fields >> field)
      if (const auto equals = field.find('='); equals != std::string::npos)
        values[field.substr(0, equals)] = std::stod(field.substr(equals + 1));
  }
  ::pclose(pipe);
  return values;
}

std::vector<float> minute() {
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> samples(static_cast<std::size_t>(kAudioSeconds * 16000));
  for (float& sample : samples) sample = noise(random);
  return samples;
}

struct Timed {
  std::map<std::string, std::shared_ptr<TimedModel>> models;
  rivulet::FolderModelLoader loader() {
    return [this](const std::filesystem::path& path, const platform::ModelConfiguration& configuration) {
      platform::ModelConfiguration withThreads = configuration;
      withThreads.threadCount = kThreads;
      auto model = std::make_shared<TimedModel>(platform::Model::load(path, withThreads));
      models[path.stem().string()] = model;
      return std::shared_ptr<platform::Model>(model);
    };
  }
  std::string breakdown() {
    std::string text;
    for (auto& [name, model] : models) {
      char part[128];
      std::snprintf(part, sizeof part, " %s %.2f s", name.c_str(), model->takeTotal());
      text += part;
    }
    return text;
  }
};

// Transcribes the minute once to warm up, then `runs` times; prints and returns the median
// real-time factor.
template <class Transcribe>
double measure(const char* name, int runs, Timed& timed, Transcribe transcribe) {
  transcribe();
  timed.breakdown();
  std::vector<std::pair<double, std::string>> results;
  for (int index = 0; index < runs; ++index) {
    const auto start = Clock::now();
    transcribe();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    results.emplace_back(seconds, timed.breakdown());
  }
  std::sort(results.begin(), results.end());
  const auto& median = results[results.size() / 2];
  std::printf("%-24s RTF %.4f (%.2f s for %.0f s of audio); models:%s\n", name, median.first / kAudioSeconds,
              median.first, kAudioSeconds, median.second.c_str());
  std::fflush(stdout);
  return median.first / kAudioSeconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(
          argc, argv,
          {"usage: bench_unified_rtf [--runs N] [--sets FOLDER] [--layers N]\n",
           {"--runs", "--sets", "--layers"}},
          std::cout, std::cerr))
    return *status;
  quedra::bench::printProcessorLine();
  int runs = 3;
  std::filesystem::path sets;
  std::string layers;  // the writers' argument; empty: the real depths
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--sets") sets = argv[i + 1];
    if (option == "--layers") layers = " " + std::to_string(std::max(1, std::atoi(argv[i + 1])));
  }
  if (sets.empty()) sets = std::filesystem::temp_directory_path() / "unified-rtf-sets";
  const auto unifiedFolder = sets / "parakeet-unified-en-0.6b";
  const auto canaryFolder = sets / "canary-1b-v2";
  const auto tdtFolder = sets / "parakeet-tdt-int8";
  const std::string writer = "/usr/bin/python3 " + quoted(BENCH_MODEL_WRITER);
  if (!std::filesystem::exists(unifiedFolder / "vocab.json") &&
      !run(writer + " " + quoted(unifiedFolder.string()) + " unified" + layers))
    return 1;
  if (!std::filesystem::exists(canaryFolder / "vocab.json") &&
      !run(writer + " " + quoted(canaryFolder.string()) + " canary" + layers))
    return 1;
  if (!std::filesystem::exists(tdtFolder) &&
      !run(quoted(RTF_BENCH_PROGRAM) + " --write-models " + quoted(tdtFolder.string()) + " int8" + layers))
    return 1;

  std::printf("60 s of noise, %d threads per model call, median of %d runs after a warm-up\n", kThreads,
              runs);
  const std::vector<float> samples = minute();
  {
    Timed timed;
    rivulet::UnifiedAsrManager unified(platform::ModelConfiguration{.threadCount = kThreads},
                                       rivulet::UnifiedConfig{}, rivulet::UnifiedEncoderPrecision::int8,
                                       timed.loader());
    unified.loadModels(unifiedFolder);
    measure("Parakeet Unified offline", runs, timed, [&] { return unified.transcribe(samples); });
  }
  {
    Timed timed;
    rivulet::CanaryModels models =
        rivulet::CanaryModels::load(canaryFolder, rivulet::CanaryPrecision::int8, timed.loader());
    rivulet::CanaryManager canary(std::move(models));
    measure("Canary", runs, timed, [&] { return canary.transcribe(samples); });
  }
  const auto tdt = resultOf(quoted(RTF_BENCH_PROGRAM) + " --measure " + quoted(tdtFolder.string()) +
                            " int8 " + std::to_string(runs));
  if (tdt.count("total"))
    std::printf("%-24s RTF %.4f (%.2f s for %.0f s of audio; bench_parakeet_rtf --measure, int8 set)\n",
                "Parakeet TDT", tdt.at("total") / kAudioSeconds, tdt.at("total"), kAudioSeconds);
  else
    std::printf("Parakeet TDT: no result from bench_parakeet_rtf\n");
  return tdt.count("total") ? 0 : 1;
}
