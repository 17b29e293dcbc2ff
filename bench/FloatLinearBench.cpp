// The float linear layers' products alone, at the speech models' shapes, on 4 operator
// threads (the application's count per model call) and on one: our packed product in each vector width
// this processor runs and the tiled product that layers on shared weights take, beside two
// references, the matrix library's product of the whole layer on its own threading (the road
// before the tiles, whose last bits changed with the thread count) and the tensor library's,
// taking turns in one run. "GMACs" counts multiply-adds per second. The arguments are the
// shape's row in kShapes and the thread count. Not run by ctest.
#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/LayerShapes.hpp"
#include "platform/ml/detail/ExponentialKernels.hpp"
#include "platform/ml/detail/MatrixLibrary.hpp"
#include "platform/ml/detail/PackedFloatMatrix.hpp"
#include "platform/ml/detail/SingleRowProduct.hpp"
#include "platform/ml/detail/TiledFloatProduct.hpp"
#include "platform/ml/detail/WideVectors.hpp"

namespace {

using platform::detail::Lanes;

using Shape = quedra::bench::LayerShape;

constexpr Shape kShapes[] = {
    {"parakeet_ff_up_188x1024x4096", 188, 1024, 4096},
    {"parakeet_ff_down_188x4096x1024", 188, 4096, 1024},
    {"parakeet_attention_188x1024x1024", 188, 1024, 1024},
    {"parakeet_positions_375x1024x1024", 375, 1024, 1024},
    {"parakeet_joint_188x1024x640", 188, 1024, 640},
    {"whisper_ff_up_1500x512x2048", 1500, 512, 2048},
    {"whisper_ff_down_1500x2048x512", 1500, 2048, 512},
    {"small_97x704x176", 97, 704, 176},
    {"segmentation_17670x256x128", 17670, 256, 128},
    {"segmentation_17670x128x7", 17670, 128, 7},
    {"whisper_base_logits_4x512x51865", 4, 512, 51865},
    // A decoding step's: 106 MB of weights, read from memory at every call.
    {"whisper_base_logits_step_1x512x51865", 1, 512, 51865},
    {"whisper_turbo_logits_4x1280x51866", 4, 1280, 51866},
};

struct Operands {
  at::Tensor x, weight, bias, y;

  explicit Operands(const Shape& shape)
      : x(at::randn({shape.rows, shape.inputs})),
        weight(at::randn({shape.outputs, shape.inputs})),
        bias(at::randn({shape.outputs})),
        y(at::empty({shape.rows, shape.outputs})) {}
};

void count(benchmark::State& state, const Shape& shape) {
  state.counters["GMACs"] =
      benchmark::Counter(static_cast<double>(shape.rows * shape.inputs * shape.outputs) *
                             static_cast<double>(state.iterations()) / 1e9,
                         benchmark::Counter::kIsRate);
}

void packed(benchmark::State& state, Lanes lanes) {
  const Shape& shape = quedra::bench::layerRow(state, kShapes);
  Operands operands(shape);
  const platform::detail::PackedFloatMatrix matrix(operands.weight);
  for (auto _ : state) {
    matrix.multiply(operands.x.data_ptr<float>(), shape.rows, operands.bias.data_ptr<float>(),
                    operands.y.data_ptr<float>(), lanes);
  }
  count(state, shape);
}

void tiled(benchmark::State& state) {
  const Shape& shape = quedra::bench::layerRow(state, kShapes);
  Operands operands(shape);
  for (auto _ : state) {
    platform::detail::tiledFloatProduct(operands.x.data_ptr<float>(), shape.rows, shape.inputs,
                                        operands.weight.data_ptr<float>(), shape.outputs,
                                        operands.bias.data_ptr<float>(), operands.y.data_ptr<float>());
  }
  count(state, shape);
}

// A row at a time, as a decoding step's products without packed weights run.
void singleRow(benchmark::State& state) {
  const Shape& shape = quedra::bench::layerRow(state, kShapes);
  Operands operands(shape);
  for (auto _ : state) {
    for (std::int64_t row = 0; row < shape.rows; ++row) {
      platform::detail::singleRowProduct(operands.x.data_ptr<float>() + row * shape.inputs,
                                         operands.weight.data_ptr<float>(), operands.bias.data_ptr<float>(),
                                         operands.y.data_ptr<float>() + row * shape.outputs, shape.inputs,
                                         shape.outputs);
    }
  }
  count(state, shape);
}

void matrixLibrary(benchmark::State& state) {
  using DataType = dnnl::memory::data_type;
  using Layout = dnnl::memory::format_tag;
  const Shape& shape = quedra::bench::layerRow(state, kShapes);
  Operands operands(shape);
  const dnnl::memory::desc source({shape.rows, shape.inputs}, DataType::f32, Layout::ab);
  const dnnl::memory::desc weights({shape.inputs, shape.outputs}, DataType::f32, Layout::ba);
  const dnnl::memory::desc bias({1, shape.outputs}, DataType::f32, Layout::ab);
  const dnnl::memory::desc result({shape.rows, shape.outputs}, DataType::f32, Layout::ab);
  const auto kernel = platform::detail::Kernel::of<dnnl::matmul>(
      {dnnl::matmul::desc(source, weights, bias, result), platform::detail::withCallScratchpad(),
       platform::detail::cpuEngine()});
  auto& engine = platform::detail::cpuEngine();
  for (auto _ : state) {
    kernel.run({{DNNL_ARG_SRC, dnnl::memory(source, engine, operands.x.data_ptr())},
                {DNNL_ARG_WEIGHTS, dnnl::memory(weights, engine, operands.weight.data_ptr())},
                {DNNL_ARG_BIAS, dnnl::memory(bias, engine, operands.bias.data_ptr())},
                {DNNL_ARG_DST, dnnl::memory(result, engine, operands.y.data_ptr())}});
  }
  count(state, shape);
}

void tensorLibrary(benchmark::State& state) {
  const Shape& shape = quedra::bench::layerRow(state, kShapes);
  Operands operands(shape);
  for (auto _ : state) benchmark::DoNotOptimize(at::linear(operands.x, operands.weight, operands.bias));
  count(state, shape);
}

const int kRegistered = [] {
  const Lanes widest = platform::detail::widestLanes();
  std::vector<quedra::bench::LayerPath> paths;
  if (widest == Lanes::sixteen)
    paths.emplace_back("packed16", [](benchmark::State& state) { packed(state, Lanes::sixteen); });
  if (widest != Lanes::one)
    paths.emplace_back("packed8", [](benchmark::State& state) { packed(state, Lanes::eight); });
  paths.emplace_back("tiled", tiled);
  if (platform::detail::hasWideVectors()) paths.emplace_back("single_row", singleRow);
  paths.emplace_back("matrix_library", matrixLibrary);
  paths.emplace_back("tensor_library", tensorLibrary);
  quedra::bench::registerLayerRows(kShapes, paths, benchmark::kMillisecond);
  return 0;
}();

}  // namespace

QUEDRA_BENCHMARK_MAIN()
