// The bfloat16 channels-last convolutions of a speaker-embedding trunk (a ResNet34 on 80
// filter-bank bins of a 10 s window, 998 frames) at each stage's shapes, on 4 operator
// threads and on one. "rows" lays the bins along the rows and the frames along the columns,
// as the model's graph does; "frame_rows" the other way round (the kernel's rows and columns
// swapped), which gives the threads rows to share out in larger numbers. "GMACs" counts
// the direct convolution's multiply-adds per second, also for the 3×3 ones of stride 1 that
// take fewer products where the processor runs them (WinogradConvolution.hpp, "winograd" in
// the row's label); the processor time is the whole process's (under
// OMP_WAIT_POLICY=passive, divided by the real time and the threads, the share of the time the
// threads worked). The arguments are the shape's index, the thread count and the orientation
// (0 rows, 1 frame_rows). Not run by ctest.
#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <benchmark/benchmark.h>
#include <torch/torch.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/BenchmarkMain.hpp"
#include "platform/ml/KernelPath.hpp"
#include "platform/ml/detail/ChannelsLastConvolution.hpp"
#include "platform/ml/detail/WinogradConvolution.hpp"
#include "tests/support/ml/CallOperator.hpp"

namespace {

using platform::detail::ChannelsLastSettings;

struct TrunkConvolution {
  const char* name;
  std::int64_t inputs, outputs, bins, frames, kernel, stride;
};

// Each with how many times the trunk runs it.
constexpr TrunkConvolution kShapes[] = {
    {"stem_1x32", 1, 32, 80, 998, 3, 1},                // 1
    {"layer1_32x32", 32, 32, 80, 998, 3, 1},            // 6
    {"layer2_first_32x64", 32, 64, 80, 998, 3, 2},      // 1
    {"layer2_shortcut_32x64", 32, 64, 80, 998, 1, 2},   // 1
    {"layer2_64x64", 64, 64, 40, 499, 3, 1},            // 7
    {"layer3_first_64x128", 64, 128, 40, 499, 3, 2},    // 1, and its 1x1 shortcut
    {"layer3_128x128", 128, 128, 20, 250, 3, 1},        // 11
    {"layer4_first_128x256", 128, 256, 20, 250, 3, 2},  // 1, and its 1x1 shortcut
    {"layer4_256x256", 256, 256, 10, 125, 3, 1},        // 5
};

void convolution(benchmark::State& state) {
  // Without native products the matrix library has no bfloat16 convolution, and the model
  // layer runs these in float32 instead.
  if (!platform::kernelPaths().bfloat16) {
    state.SkipWithError("no native bfloat16 products on this processor");
    return;
  }
  const TrunkConvolution& shape = kShapes[state.range(0)];
  at::set_num_threads(static_cast<int>(state.range(1)));
  const bool frameRows = state.range(2) != 0;
  const c10::InferenceMode inference;
  const std::int64_t pad = shape.kernel / 2;
  const ChannelsLastSettings settings{{shape.stride, shape.stride}, {pad, pad}, {1, 1}, false, true};
  const at::Tensor weight = at::randn({shape.outputs, shape.inputs, shape.kernel, shape.kernel}) * 0.05;
  const c10::IValue held =
      platform::detail::channelsLastConvolution(weight, at::randn({shape.outputs}), settings);
  const at::Tensor dense = frameRows ? at::randn({1, shape.inputs, shape.frames, shape.bins})
                                     : at::randn({1, shape.inputs, shape.bins, shape.frames});
  const at::Tensor x = testing_support::callOperator(platform::detail::kToChannelsLastBfloat16, {dense});
  for (auto _ : state)
    benchmark::DoNotOptimize(
        testing_support::callOperator(platform::detail::kChannelsLastConvolution, {x, held}));
  const double macs =
      static_cast<double>(shape.inputs * shape.outputs * shape.kernel * shape.kernel) *
      static_cast<double>(((shape.bins - 1) / shape.stride + 1) * ((shape.frames - 1) / shape.stride + 1));
  state.counters["GMACs"] = benchmark::Counter(macs * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
  const std::vector<std::int64_t> sizes = {shape.outputs, shape.inputs, shape.kernel, shape.kernel};
  if (platform::detail::WinogradConvolution::takes(sizes, settings.stride, settings.padding,
                                                   settings.dilation))
    state.SetLabel("winograd");
}

const bool registered = [] {
  for (std::size_t index = 0; index < std::size(kShapes); ++index)
    for (const int threads : {4, 1})
      for (const int orientation : {0, 1}) {
        const std::string name =
            std::string(kShapes[index].name) + (orientation != 0 ? "/frame_rows" : "/rows");
        benchmark::RegisterBenchmark(name.c_str(), convolution)
            ->Args({static_cast<std::int64_t>(index), threads, orientation})
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
      }
  return true;
}();

}  // namespace

QUEDRA_BENCHMARK_MAIN()
