// Where the offline diarizer's model time goes, operator by operator: one segmentation call on
// a batch of 10 s windows and one embedding call on a window's features with a weights row per
// local speaker, as the diarizer makes them. For each kind of operator, its wall time on the
// calling thread and the processor time of all the process's threads while it ran; the gaps
// between operators are a row of their own.
//
//   bench_offline_diarizer_ops <models folder> [runs] [threads] [windows per segmentation call]
//       (the folder as bench_offline_diarizer writes it; default 3 runs, 4 threads, 32 windows)
//
// Run with OMP_WAIT_POLICY=passive to count only the work. Not run by ctest.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "bench/diarization/OfflineModelFolders.hpp"
#include "bench/support/OperatorTimes.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "bench/support/RandomArray.hpp"
#include "platform/ml/Model.hpp"

namespace {

using platform::DictionaryFeatureProvider;
using platform::MultiArray;
using quedra::bench::OperatorTimes;
using quedra::bench::OperatorTotals;

MultiArray noise(std::vector<std::int64_t> shape, float scale) {
  std::mt19937 random(3);
  return quedra::bench::randomArray(std::move(shape), scale, random);
}

void printOperators(const char* title, platform::Model& model, const DictionaryFeatureProvider& input,
                    int runs, int threads) {
  for (int warm = 0; warm < 2; ++warm) model.prediction(input);
  const auto timeCalls = [&] { return quedra::bench::timedCalls(runs, [&] { model.prediction(input); }); };
  const double plainWall = timeCalls().wall;
  OperatorTimes& times = OperatorTimes::shared();
  times.start(std::this_thread::get_id(), {.shapes = true, .threads = threads});
  const OperatorTotals timed = timeCalls();
  times.stop();
  auto rows = times.rowsWithGaps(timed);
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.second.processor > b.second.processor; });
  std::printf(
      "%s, %d threads, mean of %d calls: wall %.1f ms (%.1f ms without the operator timer), "
      "processor %.1f ms\n",
      title, threads, runs, 1e3 * timed.wall / runs, 1e3 * plainWall / runs, 1e3 * timed.processor / runs);
  std::printf("  %-64s %7s %10s %10s %8s\n", "operator [first inputs' shapes]", "calls", "wall ms", "cpu ms",
              "busy");
  for (const auto& [name, totals] : rows) {
    if (totals.wall * 1e3 / runs < 0.05) continue;
    std::printf("  %-64s %7.0f %10.2f %10.2f %8.2f\n", name.c_str(), static_cast<double>(totals.calls) / runs,
                1e3 * totals.wall / runs, 1e3 * totals.processor / runs,
                totals.wall > 0 ? totals.processor / totals.wall : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status =
          quedra::bench::screenArguments(argc, argv,
                                         {"usage: bench_offline_diarizer_ops <models folder> [runs] "
                                          "[threads] [windows per segmentation call]\n",
                                          {}},
                                         std::cout, std::cerr))
    return *status;
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_offline_diarizer_ops <models folder> [runs] [threads] [windows]\n");
    return 2;
  }
  quedra::bench::printProcessorLine();
  const std::filesystem::path folder = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;
  const int windows = argc > 4 ? std::max(1, std::atoi(argv[4])) : 32;
  quedra::bench::writeOfflineDiarizerModels(folder);

  platform::ModelConfiguration configuration;
  configuration.threadCount = threads;
  const auto segmentation = platform::Model::load(folder / "Segmentation.mlmodelc", configuration);
  printOperators(("segmentation, " + std::to_string(windows) + " windows of 10 s").c_str(), *segmentation,
                 DictionaryFeatureProvider({{"audio", noise({windows, 1, 160000}, 0.1f)}}), runs, threads);

  configuration.bfloat16Convolutions = true;
  const auto embedding = platform::Model::load(folder / "EmbeddingBatches.mlmodelc", configuration);
  MultiArray weights = noise({3, 589}, 1.0f);
  for (std::int64_t i = 0; i < weights.count(); ++i)
    weights.data<float>()[i] = weights.data<float>()[i] > 0 ? 1.0f : 0.0f;
  printOperators(
      "embedding, one window's features, 3 weights rows", *embedding,
      DictionaryFeatureProvider({{"fbank_features", noise({1, 80, 997}, 1.0f)}, {"weights", weights}}), runs,
      threads);
  return 0;
}
