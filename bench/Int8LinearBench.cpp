// The int8 linear layers alone at a decoding step's shapes (one token's row through Whisper
// base's decoder layers and its output layer over the vocabulary) and at a Parakeet encoder
// window's, on 4 operator threads
// (the application's count per model call) and on one, each called as a model's graph calls
// it: the converter's layer on our kernels, as the loader runs it, beside the tensor
// library's own dynamically quantized layer, taking turns in one run. A step's layers are
// small (a quarter of a megabyte for the narrowest), so a call's fixed cost weighs as much as
// its arithmetic; "GBs" counts the weights read per second. The
// arguments are the shape's row in kShapes and the thread count. Not run by ctest.
#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <benchmark/benchmark.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <cstdint>

#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/LayerShapes.hpp"
#include "platform/ml/detail/Int8LinearKernels.hpp"
#include "tests/support/ml/QuantizedLinear.hpp"

namespace {

using Shape = quedra::bench::LayerShape;

constexpr Shape kShapes[] = {
    {"whisper_base_step_attention_1x512x512", 1, 512, 512},
    {"whisper_base_step_qkv_1x512x1536", 1, 512, 1536},
    {"whisper_base_step_ff_up_1x512x2048", 1, 512, 2048},
    {"whisper_base_step_ff_down_1x2048x512", 1, 2048, 512},
    {"whisper_base_step_logits_1x512x51865", 1, 512, 51865},
    // A 15 s window's frames through the Parakeet encoder's layers: where the input of many
    // rows is quantized (each row by its own range, on processors without byte dot products).
    {"parakeet_window_ff_up_188x1024x4096", 188, 1024, 4096},
    {"parakeet_window_ff_down_188x4096x1024", 188, 4096, 1024},
    {"parakeet_window_qkv_188x1024x3072", 188, 1024, 3072},
    {"parakeet_window_attention_out_188x1024x1024", 188, 1024, 1024},
};

// A module computing `quantized.linear_dynamic(x, self.packed, True)`, as the converter's
// int8 layers do.
torch::jit::Module dynamicLinear(const Shape& shape) {
  torch::manual_seed(5);
  const c10::IValue packed = testing_support::packQuantizedLinear(
      at::randn({shape.outputs, shape.inputs}) * 0.05, at::randn({shape.outputs}));
  torch::jit::Module module("DynamicLinear");
  module.register_attribute("packed", packed.type(), packed);
  testing_support::defineWithQuantizedOps(module, R"(
def forward(self, x: Tensor) -> Tensor:
    return quantized.linear_dynamic(x, self.packed, True)
)");
  module.eval();
  return module;
}

void run(benchmark::State& state, torch::jit::Module& module) {
  const Shape& shape = quedra::bench::layerRow(state, kShapes);
  const std::vector<c10::IValue> input{at::randn({shape.rows, shape.inputs})};
  for (auto _ : state) benchmark::DoNotOptimize(module.forward(input));
  const double calls = static_cast<double>(state.iterations());
  state.counters["GBs"] = benchmark::Counter(static_cast<double>(shape.inputs * shape.outputs) * calls / 1e9,
                                             benchmark::Counter::kIsRate);
}

void ours(benchmark::State& state) {
  torch::jit::Module frozen = torch::jit::freeze_module(dynamicLinear(kShapes[state.range(0)]));
  platform::detail::useInt8LinearKernels(*frozen.get_method("forward").graph());
  run(state, frozen);
}

void tensorLibrary(benchmark::State& state) {
  torch::jit::Module module = dynamicLinear(kShapes[state.range(0)]);
  run(state, module);
}

const int kRegistered = [] {
  quedra::bench::registerLayerRows(kShapes, {{"ours", ours}, {"tensor_library", tensorLibrary}},
                                   benchmark::kMicrosecond);
  return 0;
}();

}  // namespace

QUEDRA_BENCHMARK_MAIN()
