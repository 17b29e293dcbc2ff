// A cached load of a converted set, model by model: the time to read its files (what the
// disk and the page cache cost) beside the time to load it, by step. Run it pinned to the
// cores it may use, for instance `taskset -c 0-3 bench_model_load SET 4 3`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelLoadTimes.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every file of the model folder read whole, as a load reads them at least once.
double readMs(const fs::path& model) {
  const auto start = Clock::now();
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : fs::directory_iterator(model)) {
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
  }
  return millisecondsSince(start);
}

std::vector<fs::path> modelsOf(const fs::path& set) {
  std::vector<fs::path> models;
  for (const auto& entry : fs::directory_iterator(set))
    if (entry.path().extension() == ".mlmodelc") models.push_back(entry.path());
  std::sort(models.begin(), models.end());
  return models;
}

}  // namespace

int main(int argc, char** argv) {
  const quedra::bench::ProgramOptions options{
      .usage =
          "usage: bench_model_load SET_FOLDER [THREADS [ROUNDS]]\n"
          "Loads each .mlmodelc of SET_FOLDER ROUNDS times (3) on THREADS threads (4), printing\n"
          "the files' read time and the load time by step, in milliseconds.\n"};
  if (const auto status = quedra::bench::screenArguments(argc, argv, options, std::cout, std::cerr))
    return *status;
  if (argc < 2) {
    std::cerr << options.usage;
    return 2;
  }
  const fs::path set = argv[1];
  const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const auto models = modelsOf(set);
  if (models.empty()) {
    std::cerr << "no .mlmodelc folder in " << set << '\n';
    return 1;
  }
  quedra::bench::printProcessorLine();
  std::printf("threads %d; milliseconds\n%-28s %7s %7s | %7s %7s %7s %7s %7s %7s\n", threads, "model", "read",
              "load", "check", "archive", "prepare", "optimize", "pack", "trim");
  for (int round = 1; round <= rounds; ++round) {
    double read = 0, load = 0;
    // A round's models stay loaded to its end, as an application holds a set's: a model
    // freed before the next one loads would leave that load to give its memory back (as the
    // first load of a later round does for the round before: the first round is a cold start).
    std::vector<std::shared_ptr<platform::Model>> set;
    for (const auto& model : models) {
      const double readTime = readMs(model);
      const auto start = Clock::now();
      set.push_back(platform::Model::load(model, {.threadCount = threads}));
      const double loadTime = millisecondsSince(start);
      const platform::ModelLoadTimes steps = platform::lastModelLoadTimes();
      std::printf("%-28s %7.0f %7.0f | %7.0f %7.0f %7.0f %7.0f %7.0f %7.0f\n",
                  model.filename().string().c_str(), readTime, loadTime, steps.checkMs, steps.archiveMs,
                  steps.prepareMs, steps.optimizeMs, steps.packMs, steps.trimMs);
      read += readTime;
      load += loadTime;
    }
    std::printf("round %d: read %.0f ms, load %.0f ms\n", round, read, load);
    std::fflush(stdout);
    set.clear();
  }
  return 0;
}
