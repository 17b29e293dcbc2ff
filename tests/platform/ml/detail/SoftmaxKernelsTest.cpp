#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/ml/detail/SoftmaxKernels.hpp"
#include "tests/support/ml/OperatorThreads.hpp"
#include "tests/support/ml/VectorWidths.hpp"

namespace platform::detail {
namespace {

using testing_support::onOperatorThreads;
using testing_support::sameBits;

struct SoftmaxCase {
  const char* name;
  std::string call;  // of `forward(self, x)`
  std::vector<std::int64_t> shape;
  float scale;  // of the standard normal input
  bool ours;    // routed to our kernel rather than left to the tensor library's
};

// Each softmax gives the exact one's numbers (to a few float roundings) with the same bits on
// any thread count: attention weights of a window, widths under and between vectors, widely
// spread scores (where e^x of the unshifted scores would overflow), rows with masked
// (-inf) scores, and cases left to the tensor library (another dimension, a result type).
TEST(SoftmaxKernelsTest, GivesTheExactNumbersWithTheSameBitsOnAnyThreadCount) {
  const SoftmaxCase cases[] = {
      {"attention weights of a window", "torch.softmax(x, -1)", {1, 8, 188, 188}, 3.0f, true},
      {"a width under one vector", "torch.softmax(x, 1)", {70, 5}, 1.0f, true},
      {"an odd width", "torch.softmax(x, -1)", {9, 33}, 1.0f, true},
      {"widely spread scores", "torch.softmax(x, -1)", {16, 100}, 80.0f, true},
      {"masked scores", "torch.softmax(x.masked_fill(x > 1.0, float('-inf')), -1)", {2, 40, 61}, 1.0f, true},
      {"over another dimension (the library's)", "torch.softmax(x, 0)", {6, 7}, 1.0f, false},
      {"to double, type 7 (the library's)", "torch.softmax(x, -1, 7)", {6, 7}, 1.0f, false},
  };
  torch::manual_seed(31);
  const c10::InferenceMode inference;
  for (const SoftmaxCase& test : cases) {
    torch::jit::Module module("Softmax");
    module.define("def forward(self, x: Tensor) -> Tensor:\n    return " + test.call + "\n");
    module.eval();
    torch::jit::Module frozen = torch::jit::freeze_module(module);
    EXPECT_EQ(useSoftmaxKernels(*frozen.get_method("forward").graph()), 1) << test.name;
    const at::Tensor x = torch::randn(test.shape) * test.scale;
    const at::Tensor alone = onOperatorThreads(1, [&] { return frozen.forward({x}).toTensor(); });
    if (test.ours) {
      const at::Tensor exact = module.forward({x.to(at::kDouble)}).toTensor().to(at::kFloat);
      // Relative to each exact weight: the tensor library's kernel measured 1.27e-6 on the
      // window's weights (ours 1.09e-6), where rounding each score's distance from the row's
      // largest dominates.
      // Denormal weights by their own spacing.
      const at::Tensor normal = exact.abs() >= std::numeric_limits<float>::min();
      const at::Tensor error = (alone - exact).abs();
      EXPECT_LE((error / exact.abs()).masked_fill(~normal, 0).max().item<double>(), 1.15e-6) << test.name;
      EXPECT_LE(error.masked_fill(normal, 0).max().item<double>(),
                2 * std::numeric_limits<float>::denorm_min())
          << test.name;
    } else {
      EXPECT_TRUE(sameBits(alone, module.forward({x}).toTensor())) << test.name;
    }
    for (const int threads : {2, 3, 4}) {
      const at::Tensor spread = onOperatorThreads(threads, [&] { return frozen.forward({x}).toTensor(); });
      EXPECT_TRUE(sameBits(alone, spread)) << test.name << " on " << threads << " threads";
    }
  }
}

// Rows with a NaN, an infinity, or nothing but masked scores come out as NaN, as the tensor
// library's do; a row of one value is 1. Every vector width gives the same bits.
TEST(SoftmaxKernelsTest, RowsWithoutANumberAndEveryVectorWidth) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const std::int64_t width = 21;
  std::vector<float> rows(5 * width, 0.5f);
  rows[0 * width + 3] = kNaN;
  rows[1 * width + 20] = kInf;
  for (std::int64_t i = 0; i < width; ++i) rows[2 * width + i] = -kInf;
  for (std::int64_t i = 0; i < width; ++i) rows[3 * width + i] = static_cast<float>(i) * 0.37f - 3.0f;
  rows[4 * width + 1] = -kInf;
  std::vector<float> plain(rows.size());
  softmaxRows(rows.data(), plain.data(), 5, width, Lanes::one);
  for (std::int64_t row = 0; row < 3; ++row) {
    for (std::int64_t i = 0; i < width; ++i)
      EXPECT_TRUE(std::isnan(plain[row * width + i])) << row << ", " << i;
  }
  EXPECT_EQ(plain[4 * width + 1], 0.0f);
  EXPECT_FLOAT_EQ(plain[4 * width], 1.0f / 20.0f);
  float single = 7.0f;
  float one = 0.0f;
  softmaxRows(&single, &one, 1, 1);
  EXPECT_EQ(one, 1.0f);
  for (const Lanes lanes : {Lanes::eight, Lanes::sixteen}) {
    if (static_cast<int>(lanes) > static_cast<int>(widestLanes())) continue;
    std::vector<float> vector(rows.size());
    softmaxRows(rows.data(), vector.data(), 5, width, lanes);
    for (std::size_t i = 3 * width; i < rows.size(); ++i) {
      EXPECT_EQ(std::memcmp(&vector[i], &plain[i], sizeof(float)), 0)
          << i << " in " << static_cast<int>(lanes);
    }
  }
  // Widths around each vector's and the sum's 16 lanes, in every width the processor runs.
  torch::manual_seed(7);
  for (const std::int64_t scores : {1, 3, 8, 15, 16, 17, 31, 100}) {
    const at::Tensor row = torch::randn({scores}) * 4.0;
    at::Tensor expected = at::empty_like(row);
    softmaxRows(row.data_ptr<float>(), expected.data_ptr<float>(), 1, scores, Lanes::one);
    for (const Lanes lanes : testing_support::runnableLanes()) {
      at::Tensor ours = at::empty_like(row);
      softmaxRows(row.data_ptr<float>(), ours.data_ptr<float>(), 1, scores, lanes);
      EXPECT_TRUE(sameBits(ours, expected)) << scores << " scores in " << static_cast<int>(lanes);
    }
  }
}

struct MaximumCase {
  const char* name;
  std::string call;  // of `forward(self, x)`, giving the maximum and its index
  std::vector<std::int64_t> shape;
  bool fused;        // the max and its softmax one call
  std::int64_t dim;  // of the max
  bool keepdim;
  float tie = 0;     // a second copy of each row's first value at index 5, when not 0
  bool nan = false;  // a NaN in every row
};

// The largest weight of each row and its index come out as the softmax's weights and the
// library's max give them (the same bits, the first of equal weights, a NaN row's first NaN),
// on any thread count: a decoder step's logits over a vocabulary, rows kept as a dimension, a
// tie, a NaN, the max over another dimension (taken as written), and a softmax that something
// else reads as well (left to the plain routing).
TEST(SoftmaxKernelsTest, TheLargestWeightAndItsIndexAsTheMaxOfTheWeights) {
  const std::string step = "    p, i = torch.max(torch.softmax(x, -1), ";
  const MaximumCase cases[] = {
      {"a decoder step's logits", step + "-1)\n    return p, i", {8193}, true, -1, false},
      {"rows kept as a dimension", step + "1, True)\n    return p, i", {5, 37}, true, 1, true},
      {"a tie", step + "-1)\n    return p, i", {3, 40}, true, -1, false, 30.0f},
      {"a NaN", step + "-1)\n    return p, i", {2, 33}, true, -1, false, 0, true},
      {"over another dimension", step + "0)\n    return p, i", {6, 7}, true, 0, false},
      {"weights read twice",
       "    w = torch.softmax(x, -1)\n    p, i = torch.max(w, -1)\n    return p + w.sum(), i",
       {4, 9},
       false,
       -1,
       false},
  };
  torch::manual_seed(37);
  const c10::InferenceMode inference;
  for (const MaximumCase& test : cases) {
    torch::jit::Module module("Maximum");
    module.define("def forward(self, x: Tensor) -> Tuple[Tensor, Tensor]:\n" + test.call + "\n");
    module.eval();
    torch::jit::Module frozen = torch::jit::freeze_module(module);
    torch::jit::Graph& graph = *frozen.get_method("forward").graph();
    EXPECT_EQ(useSoftmaxKernels(graph), 1) << test.name;
    const bool fused =
        std::any_of(graph.nodes().begin(), graph.nodes().end(), [](const torch::jit::Node* node) {
          return node->kind() == c10::Symbol::fromQualString("quedra::softmax_max");
        });
    EXPECT_EQ(fused, test.fused) << test.name;
    at::Tensor x = torch::randn(test.shape) * 3.0;
    const at::Tensor rows = x.view({-1, test.shape.back()});
    if (test.tie != 0) rows.select(1, 0).fill_(test.tie), rows.select(1, 5).fill_(test.tie);
    if (test.nan) rows.select(1, 4).fill_(std::numeric_limits<float>::quiet_NaN());
    const at::Tensor weights = softmaxOfRows(x, -1, c10::nullopt);
    auto [largest, index] = at::max(weights, test.dim, test.keepdim);
    if (test.call.find("w.sum()") != std::string::npos) largest = largest + weights.sum();
    for (const int threads : {1, 4}) {
      const auto ours = onOperatorThreads(threads, [&] { return frozen.forward({x}).toTuple(); });
      EXPECT_TRUE(sameBits(ours->elements()[0].toTensor(), largest)) << test.name << " on " << threads;
      EXPECT_TRUE(at::equal(ours->elements()[1].toTensor(), index)) << test.name << " on " << threads;
    }
    if (test.tie != 0) {
      EXPECT_TRUE(at::all(index == 0).item<bool>()) << test.name;
    }
  }
}

}  // namespace
}  // namespace platform::detail
