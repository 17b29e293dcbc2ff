// Where a model call's time goes: the wall and processor time of each operator one thread
// calls from a graph (not those they call in turn), summed by name, and the gaps between
// them as a row of their own. Header-only, for the per-operator benchmarks.
#pragma once

#include <ATen/record_function.h>
#include <omp.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quedra::bench {

inline double clockSeconds(clockid_t clock) {
  timespec time{};
  clock_gettime(clock, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

struct OperatorTotals {
  std::int64_t calls = 0;
  double wall = 0;
  double processor = 0;  // all threads
};

// The wall and processor seconds of `runs` calls of `call`, summed.
template <typename Call>
OperatorTotals timedCalls(int runs, const Call& call) {
  OperatorTotals total;
  for (int run = 0; run < runs; ++run) {
    const double wallStart = clockSeconds(CLOCK_MONOTONIC);
    const double processorStart = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    call();
    total.processor += clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - processorStart;
    total.wall += clockSeconds(CLOCK_MONOTONIC) - wallStart;
    ++total.calls;
  }
  return total;
}

class OperatorTimes {
 public:
  struct Options {
    // Name each operator with its first two tensor inputs' shapes: a decoder step's
    // products of one kind differ by their weights' shapes.
    bool shapes = false;
    // Puts the measured thread's operators on this many threads at every operator; 0
    // leaves the count to the model.
    int threads = 0;
  };

  static OperatorTimes& shared() {
    static OperatorTimes instance;
    return instance;
  }

  // Starts counting afresh.
  void start(std::thread::id measured, Options options) {
    totals_.clear();
    measured_ = measured;
    options_ = options;
    handle_ = at::addGlobalCallback(at::RecordFunctionCallback(&OperatorTimes::enter, &OperatorTimes::leave)
                                        .needsInputs(options.shapes)
                                        .scopes({at::RecordScope::FUNCTION}));
  }
  void stop() { at::removeCallback(handle_); }

  // Operators are counted only while this is set.
  bool counting = true;
  const std::map<std::string, OperatorTotals>& totals() const { return totals_; }

  // The totals by operator and, last, the time of `whole` (the same calls, timed around
  // them) that no operator took, named "(between operators)".
  std::vector<std::pair<std::string, OperatorTotals>> rowsWithGaps(const OperatorTotals& whole) const {
    std::vector<std::pair<std::string, OperatorTotals>> rows(totals_.begin(), totals_.end());
    OperatorTotals operators;
    for (const auto& [name, totals] : rows) {
      operators.wall += totals.wall;
      operators.processor += totals.processor;
    }
    rows.emplace_back("(between operators)",
                      OperatorTotals{0, whole.wall - operators.wall, whole.processor - operators.processor});
    return rows;
  }

 private:
  struct Entered : at::ObserverContext {
    double wall = 0;
    double processor = 0;
    std::string name;
  };

  static std::string nameOf(const at::RecordFunction& function, bool shapes) {
    std::string name = function.name();
    if (!shapes) return name;
    int shown = 0;
    for (const c10::IValue& input : function.inputs()) {
      if (!input.isTensor() || shown++ == 2) continue;
      name += " [";
      for (const std::int64_t size : input.toTensor().sizes()) name += std::to_string(size) + ",";
      name.back() = ']';
    }
    return name;
  }

  static std::unique_ptr<at::ObserverContext> enter(const at::RecordFunction& function) {
    OperatorTimes& self = shared();
    if (std::this_thread::get_id() != self.measured_ || self.depth_++ > 0 || !self.counting) return nullptr;
    const int threads = self.options_.threads;
    if (threads > 0 && omp_get_max_threads() != threads) omp_set_num_threads(threads);
    auto entered = std::make_unique<Entered>();
    entered->name = nameOf(function, self.options_.shapes);
    entered->processor = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    entered->wall = clockSeconds(CLOCK_MONOTONIC);
    return entered;
  }

  static void leave(const at::RecordFunction&, at::ObserverContext* context) {
    OperatorTimes& self = shared();
    if (std::this_thread::get_id() != self.measured_) return;
    --self.depth_;
    if (context == nullptr) return;
    const double wall = clockSeconds(CLOCK_MONOTONIC);
    const double processor = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto* entered = static_cast<const Entered*>(context);
    OperatorTotals& totals = self.totals_[entered->name];
    ++totals.calls;
    totals.wall += wall - entered->wall;
    totals.processor += processor - entered->processor;
  }

  std::thread::id measured_;
  Options options_;
  int depth_ = 0;  // touched by the measured thread only
  at::CallbackHandle handle_ = 0;
  std::map<std::string, OperatorTotals> totals_;
};

}  // namespace quedra::bench
