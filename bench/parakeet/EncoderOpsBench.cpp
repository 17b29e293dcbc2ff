// Where the Parakeet encoder's time goes on one 15 s window, operator by operator: for each
// kind of operator the graph calls, its wall time on the calling thread and the processor time
// of all the process's threads while it ran (which holds on a loaded machine, and over the
// wall time times the thread count says how much of the team waited). The gaps between
// operators (the interpreter, list and shape steps) are a row of their own.
//
//   bench_parakeet_encoder_ops <set folder> [runs] [threads] [layers]
//
// A folder without a set is written first by bench_parakeet_rtf, with `layers` encoder layers
// (the real 24 when not given; fewer for a smoke run, whose figures say nothing).
// The call's operators run on `threads` threads whatever the load (the model's own choice
// drops to the free cores, so on a busy machine the split over threads would not show).
// Run with OMP_WAIT_POLICY=passive to count only the work: otherwise the operator threads
// spin between parallel sections and their spinning counts as processor time. Not run by
// ctest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrWindowFeatures.hpp"
#include "bench/parakeet/NoiseEncoderWindow.hpp"
#include "bench/support/OperatorTimes.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProcessorUse.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "platform/ml/Model.hpp"

namespace {

using quedra::bench::oneMinuteLoad;
using quedra::bench::OperatorTimes;
using quedra::bench::OperatorTotals;

constexpr const char* kUsage = "usage: bench_parakeet_encoder_ops <set folder> [runs] [threads] [layers]\n";

// Has bench_parakeet_rtf write the set when the folder holds none; false when it failed.
bool ensureSet(const std::filesystem::path& folder, const char* layers) {
  if (std::filesystem::exists(folder / "Encoder.mlmodelc")) return true;
  const std::string command = std::string("'") + RTF_BENCH_PROGRAM + "' --write-models '" + folder.string() +
                              "' int8" + (layers ? std::string(" ") + layers : "");
  if (std::system(command.c_str()) == 0) return true;
  std::fprintf(stderr, "writing the model set failed: %s\n", command.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(argc, argv, {kUsage, {}}, std::cout, std::cerr))
    return *status;
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  quedra::bench::printProcessorLine();
  const std::filesystem::path folder = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;
  if (!ensureSet(folder, argc > 4 ? argv[4] : nullptr)) return 1;
  const quedra::bench::NoiseEncoderWindow loaded = quedra::bench::noiseEncoderWindow(folder, threads);
  const auto& encoder = loaded.encoder;
  const platform::DictionaryFeatureProvider& encoderInput = loaded.input;
  for (int warm = 0; warm < 2; ++warm) encoder->prediction(encoderInput);

  const double loadBefore = oneMinuteLoad();
  const auto timeCalls = [&] {
    return quedra::bench::timedCalls(runs, [&] { encoder->prediction(encoderInput); });
  };
  // The same calls without the operator timer first, whose own cost falls between operators.
  const double plainWall = timeCalls().wall;
  OperatorTimes& times = OperatorTimes::shared();
  times.start(std::this_thread::get_id(), {.threads = threads});
  const OperatorTotals timed = timeCalls();
  times.stop();
  const double wall = timed.wall;
  const double processor = timed.processor;

  auto rows = times.rowsWithGaps(timed);
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.second.processor > b.second.processor; });
  std::printf("encoder ops: one 15 s window, %d threads, mean of %d calls, load %.2f->%.2f\n", threads, runs,
              loadBefore, oneMinuteLoad());
  std::printf("  window: wall %.1f ms, processor %.1f ms (%.2f threads busy on average)\n", 1e3 * wall / runs,
              1e3 * processor / runs, processor / wall);
  std::printf("  window without the operator timer: wall %.1f ms\n", 1e3 * plainWall / runs);
  std::printf("  %-36s %7s %10s %10s %8s %10s\n", "operator", "calls", "wall ms", "cpu ms", "busy",
              "idle ms");
  for (const auto& [name, totals] : rows) {
    const double idle = threads * totals.wall - totals.processor;
    std::printf("  %-36s %7.0f %10.2f %10.2f %8.2f %10.2f\n", name.c_str(),
                static_cast<double>(totals.calls) / runs, 1e3 * totals.wall / runs,
                1e3 * totals.processor / runs, totals.wall > 0 ? totals.processor / totals.wall : 0.0,
                1e3 * idle / runs);
  }
  return 0;
}
