// Our float LSTM at the segmentation model's shape (4 bidirectional layers of 128 units on
// 60 features, 32 windows of 589 frames, batch first), beside the tensor library's, on 4
// operator threads and on one: as a frozen graph runs it (weights packed once, the widest
// vectors), and in each narrower vector width this processor runs, where each call packs the
// weights anew (a few milliseconds). Large buffers are kept for reuse, as model loading sets
// up. "GMACs" counts the products' multiply-adds per second. Not run by ctest.
#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <benchmark/benchmark.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/BenchmarkMain.hpp"
#include "platform/ml/detail/ExponentialKernels.hpp"
#include "platform/ml/detail/FloatLstmKernels.hpp"
#include "platform/ml/detail/LargeBufferReuse.hpp"

namespace {

using platform::detail::Lanes;

constexpr std::int64_t kLayers = 4;
constexpr std::int64_t kBatch = 32;
constexpr std::int64_t kSteps = 589;
constexpr std::int64_t kInputs = 60;
constexpr std::int64_t kHidden = 128;

struct Operands {
  at::Tensor x = at::randn({kBatch, kSteps, kInputs});
  at::Tensor h0 = at::zeros({2 * kLayers, kBatch, kHidden});
  at::Tensor c0 = at::zeros({2 * kLayers, kBatch, kHidden});
  std::vector<at::Tensor> params;

  Operands() {
    platform::detail::reuseLargeBuffers();
    for (std::int64_t layer = 0; layer < kLayers; ++layer) {
      for (int direction = 0; direction < 2; ++direction) {
        params.push_back(at::randn({4 * kHidden, layer == 0 ? kInputs : 2 * kHidden}) * 0.1);
        params.push_back(at::randn({4 * kHidden, kHidden}) * 0.1);
        params.push_back(at::randn({4 * kHidden}) * 0.1);
        params.push_back(at::randn({4 * kHidden}) * 0.1);
      }
    }
  }
};

void count(benchmark::State& state) {
  std::int64_t macs = 0;
  for (std::int64_t layer = 0; layer < kLayers; ++layer)
    macs += 2 * kBatch * kSteps * 4 * kHidden * ((layer == 0 ? kInputs : 2 * kHidden) + kHidden);
  state.counters["GMACs"] = benchmark::Counter(
      static_cast<double>(macs) * static_cast<double>(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}

// The LSTM as a frozen graph of it calls it, on our kernels.
torch::jit::Module frozenLstm(const Operands& operands) {
  torch::jit::Module module("Lstm");
  c10::List<at::Tensor> list;
  for (const at::Tensor& param : operands.params) list.push_back(param);
  module.register_attribute("params", c10::ListType::ofTensors(), list);
  module.define(
      "def forward(self, x: Tensor, h0: Tensor, c0: Tensor) -> Tuple[Tensor, Tensor, Tensor]:\n"
      "    return torch.lstm(x, [h0, c0], self.params, True, " +
      std::to_string(kLayers) + ", 0.0, False, True, True)\n");
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze_module(module);
  platform::detail::useFloatLstmKernels(*frozen.get_method("forward").graph());
  return frozen;
}

void graph(benchmark::State& state) {
  at::set_num_threads(static_cast<int>(state.range(0)));
  const c10::InferenceMode inference;
  const Operands operands;
  torch::jit::Module module = frozenLstm(operands);
  for (auto _ : state) benchmark::DoNotOptimize(module.forward({operands.x, operands.h0, operands.c0}));
  count(state);
}

void ours(benchmark::State& state, Lanes lanes) {
  at::set_num_threads(static_cast<int>(state.range(0)));
  const c10::InferenceMode inference;
  const Operands operands;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::detail::floatLstm(operands.x, {operands.h0, operands.c0},
                                                         operands.params, true, kLayers, true, true, lanes));
  }
  count(state);
}

void tensorLibrary(benchmark::State& state) {
  at::set_num_threads(static_cast<int>(state.range(0)));
  const c10::InferenceMode inference;
  const Operands operands;
  for (auto _ : state) {
    benchmark::DoNotOptimize(at::lstm(operands.x, {operands.h0, operands.c0}, operands.params, true, kLayers,
                                      0.0, false, true, true));
  }
  count(state);
}

const int kRegistered = [] {
  const Lanes widest = platform::detail::widestLanes();
  std::vector<std::pair<std::string, void (*)(benchmark::State&)>> paths;
  paths.emplace_back("graph", graph);
  if (widest == Lanes::sixteen)
    paths.emplace_back("ours8", [](benchmark::State& s) { ours(s, Lanes::eight); });
  paths.emplace_back("ours1", [](benchmark::State& s) { ours(s, Lanes::one); });
  paths.emplace_back("tensor_library", tensorLibrary);
  for (const auto& [path, function] : paths) {
    benchmark::RegisterBenchmark(("segmentation_lstm/" + path).c_str(), function)
        ->Arg(4)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return 0;
}();

}  // namespace

QUEDRA_BENCHMARK_MAIN()
