// A segmentation model's first layer on a call's 32 windows of 10 s (80 filters of 251 taps,
// stride 10, their magnitudes pooled by threes): the tensor library's convolution, absolute
// value and pooling, and our pooled filter bank (PooledMagnitudeConvolution.hpp) with random
// filters (every product) and with band-pass ones, symmetric and antisymmetric (half the
// products). "GMACs" counts the convolution's multiply-adds per second, all of them. The
// arguments are the filters (0 random, 1 band-pass), the thread count and the kernels (0 the
// library's, 1 ours). Not run by ctest.
#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <benchmark/benchmark.h>
#include <torch/torch.h>

#include <cstdint>
#include <string>

#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/LibraryBesideOurs.hpp"
#include "platform/ml/detail/PooledMagnitudeConvolution.hpp"

namespace {

constexpr std::int64_t kWindows = 32;
constexpr std::int64_t kSamples = 160000;
constexpr std::int64_t kFilters = 80;
constexpr std::int64_t kTaps = 251;
constexpr std::int64_t kStride = 10;

// Half the filters symmetric, half antisymmetric, each mirrored from its left half.
at::Tensor bandPass(at::Tensor weight) {
  float* w = weight.data_ptr<float>();
  for (std::int64_t f = 0; f < kFilters; ++f) {
    const float sign = f < kFilters / 2 ? 1.0f : -1.0f;
    for (std::int64_t k = 0; k < kTaps / 2; ++k) w[f * kTaps + kTaps - 1 - k] = sign * w[f * kTaps + k];
    if (sign < 0) w[f * kTaps + kTaps / 2] = 0.0f;
  }
  return weight;
}

void filterBank(benchmark::State& state) {
  const bool folded = state.range(0) != 0;
  at::set_num_threads(static_cast<int>(state.range(1)));
  const bool ours = state.range(2) != 0;
  const c10::InferenceMode inference;
  at::Tensor weight = at::randn({kFilters, 1, kTaps}) / 16.0;
  if (folded) weight = bandPass(weight);
  const at::Tensor x = at::randn({kWindows, 1, kSamples});
  const platform::detail::PooledMagnitudeConvolution bank(weight.data_ptr<float>(), nullptr, kFilters, kTaps,
                                                          kStride);
  const std::int64_t outputs = bank.outputsAlong(kSamples);
  const std::int64_t pooled = platform::detail::pooledByThrees(outputs, false);
  for (auto _ : state) {
    if (ours) {
      at::Tensor y = at::empty({kWindows, kFilters, pooled});
      bank.run(x.data_ptr<float>(), kWindows, kSamples, pooled, y.data_ptr<float>());
      benchmark::DoNotOptimize(y);
    } else {
      benchmark::DoNotOptimize(at::max_pool1d(at::abs(at::conv1d(x, weight, {}, kStride)), 3, 3));
    }
  }
  const double macs = static_cast<double>(kWindows * kFilters * kTaps * outputs);
  state.counters["GMACs"] = benchmark::Counter(macs * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

const bool registered = [] {
  for (const int folded : {0, 1})
    for (const int threads : {4, 1})
      quedra::bench::registerLibraryBesideOurs(folded != 0 ? "band_pass" : "random", filterBank,
                                               {folded, threads});
  return true;
}();

}  // namespace

QUEDRA_BENCHMARK_MAIN()
