// Matrix products through the model layer (TorchScript on OpenBLAS), to check that the
// tensor library runs on the optimized BLAS with the configured threads. The argument is
// the thread count; "GFLOPS" counts two operations per multiply-add.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench/support/BenchmarkMain.hpp"
#include "platform/ml/Model.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace {

using platform::MultiArray;
using Type = platform::MultiArrayDataType;

// A model computing x · w for an [n, k] input and a [k, m] weight attribute.
std::filesystem::path productModel(std::int64_t k, std::int64_t m) {
  std::string pattern = (std::filesystem::temp_directory_path() / "bench-model-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  MultiArray weight({k, m}, Type::float32);
  for (std::int64_t i = 0; i < weight.count(); ++i)
    weight.data<float>()[i] = static_cast<float>(i % 7) * 0.01f;
  testing_support::writeTorchScriptModel(
      folder / "Product.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"y": torch.tanh(torch.mm(inputs["x"], self.weight))}
)",
       .description = {.inputs = {{"x", Type::float32, {-1, k}}}, .outputs = {{"y", Type::float32, {-1, m}}}},
       .attributes = {{"weight", weight}}});
  return folder / "Product.mlmodelc";
}

void runProduct(benchmark::State& state, std::int64_t n, std::int64_t k, std::int64_t m) {
  const auto path = productModel(k, m);
  const auto model = platform::Model::load(path, {.threadCount = static_cast<int>(state.range(0))});
  MultiArray x({n, k}, Type::float32);
  x.fill(0.5);
  const platform::DictionaryFeatureProvider input({{"x", x}});
  for (auto _ : state) benchmark::DoNotOptimize(model->prediction(input));
  state.counters["GFLOPS"] = benchmark::Counter(
      2.0 * n * k * m * static_cast<double>(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
  std::filesystem::remove_all(path.parent_path());
}

// An encoder-sized block: 256 frames through a 1024 × 1024 projection.
void BM_EncoderBlock(benchmark::State& state) { runProduct(state, 256, 1024, 1024); }
// A decoder step: one 640-wide state through a 640 × 2560 projection.
void BM_DecoderStep(benchmark::State& state) { runProduct(state, 1, 640, 2560); }

BENCHMARK(BM_EncoderBlock)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DecoderStep)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

QUEDRA_BENCHMARK_MAIN()
