// Where the Parakeet encoder's time goes on one 15 s window, operator by operator: for each
// kind of operator the graph calls, its wall time on the calling thread and the processor time
// of all the process's threads while it ran (which holds on a loaded machine, and over the
// wall time times the thread count says how much of the team waited). The gaps between
// operators (the interpreter, list and shape steps) are a row of their own.
//
//   bench_parakeet_encoder_ops <set folder> [runs] [threads]
//
// The call's operators run on `threads` threads whatever the load (the model's own choice
// drops to the free cores, so on a busy machine the split over threads would not show).
// Run with OMP_WAIT_POLICY=passive to count only the work: otherwise the operator threads
// spin between parallel sections and their spinning counts as processor time. Not run by
// ctest.
#include <ATen/record_function.h>
#include <omp.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrWindowFeatures.hpp"
#include "bench/parakeet/NoiseEncoderWindow.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "platform/ml/Model.hpp"

namespace {

double seconds(clockid_t clock) {
  timespec time{};
  clock_gettime(clock, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

double oneMinuteLoad() {
  std::ifstream file("/proc/loadavg");
  double load = 0;
  file >> load;
  return load;
}

struct Totals {
  std::int64_t calls = 0;
  double wall = 0;
  double processor = 0;  // all threads
};

// The operators the measured thread calls from the graph (not those they call in turn).
class OperatorTimes {
 public:
  static OperatorTimes& shared() {
    static OperatorTimes instance;
    return instance;
  }

  void start(std::thread::id measured, int threads) {
    measured_ = measured;
    threads_ = threads;
    handle_ = at::addGlobalCallback(at::RecordFunctionCallback(&OperatorTimes::enter, &OperatorTimes::leave)
                                        .scopes({at::RecordScope::FUNCTION}));
  }
  void stop() { at::removeCallback(handle_); }

  std::map<std::string, Totals>& totals() { return totals_; }

 private:
  struct Entered : at::ObserverContext {
    double wall = 0;
    double processor = 0;
  };

  static std::unique_ptr<at::ObserverContext> enter(const at::RecordFunction&) {
    OperatorTimes& self = shared();
    if (std::this_thread::get_id() != self.measured_ || self.depth_++ > 0) return nullptr;
    if (omp_get_max_threads() != self.threads_) omp_set_num_threads(self.threads_);
    auto entered = std::make_unique<Entered>();
    entered->processor = seconds(CLOCK_PROCESS_CPUTIME_ID);
    entered->wall = seconds(CLOCK_MONOTONIC);
    return entered;
  }

  static void leave(const at::RecordFunction& function, at::ObserverContext* context) {
    OperatorTimes& self = shared();
    if (std::this_thread::get_id() != self.measured_) return;
    --self.depth_;
    if (context == nullptr) return;
    const double wall = seconds(CLOCK_MONOTONIC);
    const double processor = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto* entered = static_cast<const Entered*>(context);
    Totals& totals = self.totals_[function.name()];
    ++totals.calls;
    totals.wall += wall - entered->wall;
    totals.processor += processor - entered->processor;
  }

  std::thread::id measured_;
  int threads_ = 1;
  int depth_ = 0;  // touched by the measured thread only
  at::CallbackHandle handle_ = 0;
  std::map<std::string, Totals> totals_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_parakeet_encoder_ops <set folder> [runs] [threads]\n");
    return 2;
  }
  quedra::bench::printProcessorLine();
  const std::filesystem::path folder = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;
  const quedra::bench::NoiseEncoderWindow loaded = quedra::bench::noiseEncoderWindow(folder, threads);
  const auto& encoder = loaded.encoder;
  const platform::DictionaryFeatureProvider& encoderInput = loaded.input;
  for (int warm = 0; warm < 2; ++warm) encoder->prediction(encoderInput);

  const double loadBefore = oneMinuteLoad();
  // Wall and processor seconds of `runs` calls, summed.
  const auto timeCalls = [&] {
    Totals total;
    for (int run = 0; run < runs; ++run) {
      const double wallStart = seconds(CLOCK_MONOTONIC);
      const double processorStart = seconds(CLOCK_PROCESS_CPUTIME_ID);
      encoder->prediction(encoderInput);
      total.processor += seconds(CLOCK_PROCESS_CPUTIME_ID) - processorStart;
      total.wall += seconds(CLOCK_MONOTONIC) - wallStart;
    }
    return total;
  };
  // The same calls without the operator timer first, whose own cost falls between operators.
  const double plainWall = timeCalls().wall;
  OperatorTimes& times = OperatorTimes::shared();
  times.start(std::this_thread::get_id(), threads);
  const Totals timed = timeCalls();
  times.stop();
  const double wall = timed.wall;
  const double processor = timed.processor;

  std::vector<std::pair<std::string, Totals>> rows(times.totals().begin(), times.totals().end());
  Totals operators;
  for (const auto& [name, totals] : rows) {
    operators.wall += totals.wall;
    operators.processor += totals.processor;
  }
  rows.emplace_back("(between operators)", Totals{0, wall - operators.wall, processor - operators.processor});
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
