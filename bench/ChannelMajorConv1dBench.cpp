// A vocoder's one-dimensional convolutions on 15 s of 24 kHz speech, at the shapes of Kokoro's
// decoder and its two upsampling stages: the tensor library's (the matrix library's, through
// its column matrix where its direct kernels refuse the taps or the dilation) and ours
// (ChannelMajorConv1d.hpp), each in a frozen module as a model is loaded. "GMACs" counts
// multiply-adds per second. The arguments are the shape's index, the thread count and the
// kernels (0 the library's, 1 ours). The large buffers are kept between calls as a model load
// sets them to be (LargeBufferReuse.hpp): else each call's figure is mostly the page faults of
// its fresh 37 MB output. Not run by ctest.
#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <benchmark/benchmark.h>
#include <torch/csrc/jit/api/module.h>
#include <torch/script.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/LibraryBesideOurs.hpp"
#include "platform/ml/detail/ChannelMajorConv1d.hpp"
#include "platform/ml/detail/LargeBufferReuse.hpp"

namespace {

struct Shape {
  const char* name;
  std::int64_t channels;  // in and out
  std::int64_t time;
  std::int64_t taps;
  std::int64_t dilation;
};

const std::vector<Shape> kShapes = {
    {"decoder_1024x603_k3", 1024, 603, 3, 1},       {"stage1_256x12060_k3", 256, 12060, 3, 1},
    {"stage1_256x12060_k11_d5", 256, 12060, 11, 5}, {"stage2_128x72360_k3_d3", 128, 72360, 3, 3},
    {"stage2_128x72360_k7", 128, 72360, 7, 1},      {"stage2_128x72360_k11", 128, 72360, 11, 1},
};

torch::jit::Module convolution(const Shape& shape, bool ours) {
  torch::jit::Module module("Convolution");
  module.register_parameter("weight", at::randn({shape.channels, shape.channels, shape.taps}) / 32.0, false);
  module.register_parameter("bias", at::randn({shape.channels}), false);
  const std::string padding = std::to_string(shape.dilation * (shape.taps - 1) / 2);
  module.define(
      "def forward(self, x: Tensor) -> Tensor:\n    return torch.conv1d(x, self.weight, self.bias, 1, " +
      padding + ", " + std::to_string(shape.dilation) + ")\n");
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze(module);
  if (ours) platform::detail::useChannelMajorConv1d(*frozen.get_method("forward").graph());
  return frozen;
}

void convolve(benchmark::State& state) {
  const Shape& shape = kShapes[static_cast<std::size_t>(state.range(0))];
  platform::detail::reuseLargeBuffers();
  at::set_num_threads(static_cast<int>(state.range(1)));
  const c10::InferenceMode inference;
  torch::jit::Module module = convolution(shape, state.range(2) != 0);
  const std::vector<c10::IValue> x{at::randn({1, shape.channels, shape.time})};
  for (auto _ : state) benchmark::DoNotOptimize(module.forward(x));
  const double macs = static_cast<double>(shape.channels * shape.channels * shape.taps * shape.time);
  state.counters["GMACs"] = benchmark::Counter(macs * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

const bool registered = [] {
  for (std::size_t index = 0; index < kShapes.size(); ++index)
    quedra::bench::registerLibraryBesideOurs(kShapes[index].name, convolve,
                                             {static_cast<std::int64_t>(index), 4});
  return true;
}();

}  // namespace

QUEDRA_BENCHMARK_MAIN()
