// Where a steady Whisper decoder step's time goes, operator by operator: the decoder of a
// converted set (bench_whisper_rtf --models FOLDER writes one) called a window's tokens at a
// time with its window state, as the decoding loop calls it, the first call of each window
// (which computes the cross-attention keys and values) left out. For each kind of operator the
// graph calls: its wall time on the calling thread and the processor time of all the process's
// threads while it ran; the gaps between operators (the interpreter, list and shape steps) are
// a row of their own.
//
//   bench_whisper_decoder_ops <TextDecoder.mlmodelc> [windows] [threads]
//
// The call's operators run on `threads` threads (4 by default) whatever the load. Run with
// OMP_WAIT_POLICY=passive to count only the work: otherwise the operator threads spin between
// parallel sections and their spinning counts as processor time. Not run by ctest.
#include <ATen/record_function.h>
#include <omp.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Susurra/decoder/TextDecoder.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "tests/Susurra/support/FakeWhisperTokenizer.hpp"

namespace {

constexpr int kTokens = 112;  // a window's tokens, as bench_whisper_rtf decodes them
constexpr int kWidth = 512;
constexpr int kFrames = 1500;

double seconds(clockid_t clock) {
  timespec time{};
  clock_gettime(clock, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

struct Totals {
  std::int64_t calls = 0;
  double wall = 0;
  double processor = 0;  // all threads
};

// The operators the measured thread calls from the graph (not those they call in turn),
// while `counting` is set.
class OperatorTimes {
 public:
  static OperatorTimes& shared() {
    static OperatorTimes instance;
    return instance;
  }

  void start(std::thread::id measured) {
    measured_ = measured;
    handle_ = at::addGlobalCallback(at::RecordFunctionCallback(&OperatorTimes::enter, &OperatorTimes::leave)
                                        .needsInputs(true)
                                        .scopes({at::RecordScope::FUNCTION}));
  }
  void stop() { at::removeCallback(handle_); }

  bool counting = false;
  std::map<std::string, Totals>& totals() { return totals_; }

 private:
  struct Entered : at::ObserverContext {
    double wall = 0;
    double processor = 0;
    std::string name;
  };

  // The operator's name with its first two tensor inputs' shapes: a step's products of one
  // kind differ by their weights' shapes.
  static std::string nameWithShapes(const at::RecordFunction& function) {
    std::string name = function.name();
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
    auto entered = std::make_unique<Entered>();
    entered->name = nameWithShapes(function);
    entered->processor = seconds(CLOCK_PROCESS_CPUTIME_ID);
    entered->wall = seconds(CLOCK_MONOTONIC);
    return entered;
  }

  static void leave(const at::RecordFunction&, at::ObserverContext* context) {
    OperatorTimes& self = shared();
    if (std::this_thread::get_id() != self.measured_) return;
    --self.depth_;
    if (context == nullptr) return;
    const double wall = seconds(CLOCK_MONOTONIC);
    const double processor = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto* entered = static_cast<const Entered*>(context);
    Totals& totals = self.totals_[entered->name];
    ++totals.calls;
    totals.wall += wall - entered->wall;
    totals.processor += processor - entered->processor;
  }

  std::thread::id measured_;
  int depth_ = 0;  // touched by the measured thread only
  at::CallbackHandle handle_ = 0;
  std::map<std::string, Totals> totals_;
};

// The steady calls of `windows` windows, wall and processor seconds summed.
Totals steadyCalls(susurra::TextDecoder& decoder, const platform::MultiArray& encoded, int windows) {
  Totals total;
  for (int window = 0; window < windows; ++window) {
    auto inputs = std::dynamic_pointer_cast<susurra::DecodingInputs>(decoder.prepareDecoderInputs({50258}));
    susurra::DecoderWindowState state;
    for (int t = 0; t < kTokens; ++t) {
      inputs->cacheLength().setValue(0, t);
      const susurra::TextDecoderMLMultiArrayInputType step{inputs->inputIds(),
                                                           inputs->cacheLength(),
                                                           inputs->keyCache(),
                                                           inputs->valueCache(),
                                                           inputs->kvCacheUpdateMask(),
                                                           encoded,
                                                           inputs->decoderKeyPaddingMask(),
                                                           &state};
      OperatorTimes::shared().counting = t > 0;
      const double wallStart = seconds(CLOCK_MONOTONIC);
      const double processorStart = seconds(CLOCK_PROCESS_CPUTIME_ID);
      decoder.predictLogits(step);
      if (t == 0) continue;
      ++total.calls;
      total.processor += seconds(CLOCK_PROCESS_CPUTIME_ID) - processorStart;
      total.wall += seconds(CLOCK_MONOTONIC) - wallStart;
    }
  }
  OperatorTimes::shared().counting = false;
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_whisper_decoder_ops <TextDecoder.mlmodelc> [windows] [threads]\n");
    return 2;
  }
  quedra::bench::printProcessorLine();
  const int windows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;
  const platform::ModelCallThreadLimit limit(threads);
  auto tokenizer = std::make_shared<susurra::test::FakeWhisperTokenizer>();
  susurra::TextDecoder decoder;
  decoder.loadModel(argv[1], platform::ComputeUnits::cpuOnly);
  decoder.setTokenizer(tokenizer);
  // The step's cost does not depend on the encoder output's values.
  platform::MultiArray encoded({1, kWidth, 1, kFrames}, platform::MultiArrayDataType::float16);
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  for (std::int64_t i = 0; i < std::int64_t{kWidth} * kFrames; ++i) encoded.setValue(i, noise(random));
  steadyCalls(decoder, encoded, 1);

  // The same calls without the operator timer first, whose own cost falls between operators.
  const Totals plain = steadyCalls(decoder, encoded, windows);
  OperatorTimes& times = OperatorTimes::shared();
  times.start(std::this_thread::get_id());
  const Totals timed = steadyCalls(decoder, encoded, windows);
  times.stop();
  const double calls = static_cast<double>(timed.calls);

  std::vector<std::pair<std::string, Totals>> rows(times.totals().begin(), times.totals().end());
  Totals operators;
  for (const auto& [name, totals] : rows) {
    operators.wall += totals.wall;
    operators.processor += totals.processor;
  }
  rows.emplace_back("(between operators)",
                    Totals{0, timed.wall - operators.wall, timed.processor - operators.processor});
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.second.wall > b.second.wall; });
  std::printf("decoder step ops: %d threads, mean of %.0f steady calls\n", threads, calls);
  std::printf("  step: wall %.3f ms, processor %.3f ms; without the operator timer: wall %.3f ms\n",
              1e3 * timed.wall / calls, 1e3 * timed.processor / calls, 1e3 * plain.wall / plain.calls);
  std::printf("  %-60s %7s %10s %10s %8s\n", "operator", "calls", "wall us", "cpu us", "busy");
  for (const auto& [name, totals] : rows) {
    std::printf("  %-60s %7.1f %10.1f %10.1f %8.2f\n", name.c_str(),
                static_cast<double>(totals.calls) / calls, 1e6 * totals.wall / calls,
                1e6 * totals.processor / calls, totals.wall > 0 ? totals.processor / totals.wall : 0.0);
  }
  return 0;
}
