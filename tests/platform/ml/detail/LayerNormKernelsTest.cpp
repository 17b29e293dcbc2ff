#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/ml/detail/LayerNormKernels.hpp"
#include "platform/ml/detail/WideVectors.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::onOperatorThreads;

struct NormCase {
  const char* name;
  std::string call;  // of `forward(self, x, w, b)`
  std::vector<std::int64_t> shape;
  float offset;  // added to the standard normal input
};

// Each norm gives the exact norm's numbers (to float rounding), and the same bits on any
// thread count: rows of an encoder window, widths no multiple of a vector, rows far from
// zero (where a one-pass variance loses its digits), no affine parameters, and a transposed
// input.
TEST(LayerNormKernelsTest, GiveTheExactNumbersWithTheSameBitsOnAnyThreadCount) {
  const NormCase cases[] = {
      {"an encoder window", "torch.layer_norm(x, [x.size(-1)], w, b, 1e-5)", {1, 188, 1024}, 0.0f},
      {"an odd width", "torch.layer_norm(x, [x.size(-1)], w, b, 1e-5)", {3, 37, 1021}, 0.0f},
      {"a width under one vector", "torch.layer_norm(x, [x.size(-1)], w, b, 1e-5)", {50, 7}, 0.0f},
      {"rows far from zero", "torch.layer_norm(x, [x.size(-1)], w, b, 1e-5)", {40, 640}, 100.0f},
      {"no weight nor bias", "torch.layer_norm(x, [x.size(-1)], None, None, 1e-3)", {2, 60, 96}, 0.5f},
      {"a transposed input",
       "torch.layer_norm(x.transpose(0, 1), [x.size(0)], None, None, 1e-5)",
       {96, 33},
       0.0f},
      {"over two dimensions (the tensor library's kernel)",
       "torch.layer_norm(x, [x.size(-2), x.size(-1)], None, None, 1e-5)",
       {4, 9, 16},
       0.0f},
  };
  torch::manual_seed(23);
  const c10::InferenceMode inference;
  for (const NormCase& test : cases) {
    torch::jit::Module module("Norm");
    module.define("def forward(self, x: Tensor, w: Tensor, b: Tensor) -> Tensor:\n    return " + test.call +
                  "\n");
    module.eval();
    const at::Tensor x = torch::randn(test.shape) + test.offset;
    const at::Tensor w = torch::randn({test.shape.back()});
    const at::Tensor b = torch::randn({test.shape.back()});
    // Computed in double from the same float input.
    const at::Tensor expected =
        module.forward({x.to(at::kDouble), w.to(at::kDouble), b.to(at::kDouble)}).toTensor().to(at::kFloat);
    torch::jit::Module frozen = torch::jit::freeze_module(module);
    EXPECT_EQ(useLayerNormKernels(*frozen.get_method("forward").graph()), 1) << test.name;
    const at::Tensor alone = onOperatorThreads(1, [&] { return frozen.forward({x, w, b}).toTensor(); });
    ASSERT_EQ(alone.sizes(), expected.sizes()) << test.name;
    // The input's own rounding grows with its distance from zero.
    EXPECT_TRUE(at::allclose(alone, expected, 1e-5, 1e-5 * (1.0 + std::abs(test.offset))))
        << test.name << ": " << (alone - expected).abs().max().item<float>();
    for (const int threads : {2, 3, 4}) {
      const at::Tensor spread = onOperatorThreads(threads, [&] {
        return frozen.forward({x, w, b}).toTensor();
      });
      EXPECT_TRUE(at::equal(alone, spread)) << test.name << " on " << threads << " threads";
    }
  }
}

// The 512-bit rows give the plain loop's very bits: widths under, at and past one vector
// and with a partial last vector, rows far from zero, with and without the affine parameters.
TEST(LayerNormKernelsTest, TheWideRowsGiveThePlainLoopsBits) {
  if (!hasWideVectors()) GTEST_SKIP() << "no 512-bit vectors on this processor";
  std::mt19937 random(5);
  std::normal_distribution<float> normal;
  for (const std::int64_t width : {1, 7, 16, 17, 640, 1021, 1024}) {
    for (const float offset : {0.0f, 100.0f}) {
      for (const bool affine : {false, true}) {
        const std::int64_t count = 9;
        std::vector<float> input(count * width), weight(width), bias(width);
        for (float& value : input) value = normal(random) + offset;
        for (float& value : weight) value = normal(random);
        for (float& value : bias) value = normal(random);
        std::vector<float> plain(input.size()), wide(input.size());
        LayerNormRows rows{
            input.data(), plain.data(), affine ? weight.data() : nullptr, affine ? bias.data() : nullptr,
            width,        1e-5f};
        normalizeLayerNormRows(rows, 0, count, Lanes::one);
        rows.output = wide.data();
        normalizeLayerNormRows(rows, 0, count, Lanes::sixteen);
        EXPECT_EQ(std::memcmp(plain.data(), wide.data(), sizeof(float) * plain.size()), 0)
            << "width " << width << ", offset " << offset << (affine ? ", affine" : "");
      }
    }
  }
}

}  // namespace
}  // namespace platform::detail
