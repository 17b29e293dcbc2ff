#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

// A frozen module computing `torch.matmul(a, b)`, its product routed through our kernels.
torch::jit::Module routedMatmul() {
  torch::jit::Module module("Matmul");
  module.define(R"(
def forward(self, a: Tensor, b: Tensor) -> Tensor:
    return torch.matmul(a, b)
)");
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze_module(module);
  const std::shared_ptr<torch::jit::Graph> graph = frozen.get_method("forward").graph();
  EXPECT_EQ(useFloatMatmulKernels(*graph), 1);
  bool routed = false;
  for (const torch::jit::Node* node : graph->nodes()) {
    EXPECT_NE(node->kind(), c10::Symbol::fromQualString("aten::matmul"));
    routed = routed || node->kind() == c10::Symbol::fromQualString("quedra::matmul");
  }
  EXPECT_TRUE(routed);
  return frozen;
}

struct ProductCase {
  const char* name;
  std::function<std::pair<at::Tensor, at::Tensor>()> operands;
};

// Batched products take our kernels, the rest the tensor library's; all give its numbers.
TEST(FloatMatmulKernelsTest, EveryProductGivesTheTensorLibrarysNumbers) {
  torch::manual_seed(3);
  const ProductCase cases[] = {
      {"attention scores (4-D)",
       [] {
         return std::pair{torch::randn({1, 8, 37, 16}), torch::randn({1, 8, 16, 37})};
       }},
      {"3-D batch",
       [] {
         return std::pair{torch::randn({5, 7, 9}), torch::randn({5, 9, 4})};
       }},
      {"strided views (transposed keys)",
       [] {
         const at::Tensor keys = torch::randn({1, 8, 21, 16});
         return std::pair{torch::randn({1, 8, 13, 16}), keys.transpose(-2, -1)};
       }},
      {"one row",
       [] {
         return std::pair{torch::randn({2, 1, 24}), torch::randn({2, 24, 30})};
       }},
      {"broadcast batch",
       [] {
         return std::pair{torch::randn({1, 4, 6}), torch::randn({3, 6, 5})};
       }},
      {"a batch by one matrix",
       [] {
         return std::pair{torch::randn({2, 3, 7, 9}), torch::randn({9, 11})};
       }},
      {"overlapping windows by one matrix (a short transform's frames)",
       [] {
         return std::pair{torch::randn({8, 640}).unfold(1, 256, 128), torch::randn({256, 258})};
       }},
      {"matrices",
       [] {
         return std::pair{torch::randn({6, 4}), torch::randn({4, 3})};
       }},
      {"doubles (theirs)",
       [] {
         return std::pair{torch::randn({2, 3, 4}, torch::kDouble), torch::randn({2, 4, 5}, torch::kDouble)};
       }},
      {"no rows (theirs)",
       [] {
         return std::pair{torch::randn({2, 0, 4}), torch::randn({2, 4, 5})};
       }},
  };
  torch::jit::Module module = routedMatmul();
  for (const ProductCase& test : cases) {
    const auto [a, b] = test.operands();
    const at::Tensor reference = at::matmul(a, b);
    const at::Tensor ours = module.forward({a, b}).toTensor();
    ASSERT_EQ(ours.sizes(), reference.sizes()) << test.name;
    EXPECT_EQ(ours.scalar_type(), reference.scalar_type()) << test.name;
    // The two add each sum in another order (the library's order follows its thread count),
    // so their rounding differs by up to a few units in the last place of every partial sum:
    // the absolute difference grows with the length of the sum.
    if (reference.numel() > 0) {
      const double absolute = 1e-6 * static_cast<double>(a.size(-1));
      EXPECT_TRUE(at::allclose(ours, reference, 1e-5, absolute))
          << test.name << ": largest difference " << (ours - reference).abs().max().item<double>();
    }
  }
}

// The tensor library splits a product's sums by the thread count; ours give the same bits
// on any count, for the shapes of a speech window (a mel filterbank over the spectrum, the
// attention scores and contexts).
TEST(FloatMatmulKernelsTest, ProductsGiveTheSameBitsOnAnyThreadCount) {
  torch::manual_seed(5);
  const c10::InferenceMode inference;
  const std::pair<at::Tensor, at::Tensor> cases[] = {
      {torch::randn({128, 257}), torch::randn({1, 257, 1501}).abs()},
      {torch::randn({1, 8, 155, 128}), torch::randn({1, 8, 128, 155})},
      {torch::randn({1, 8, 188, 188}), torch::randn({1, 8, 188, 128})},
      {torch::randn({375, 1024}), torch::randn({1024, 61})},
      {torch::randn({8, 640}).unfold(1, 256, 128), torch::randn({256, 258})},
  };
  torch::jit::Module module = routedMatmul();
  for (const auto& [a, b] : cases) {
    const at::Tensor alone = testing_support::onOperatorThreads(1, [&] {
      return module.forward({a, b}).toTensor();
    });
    for (const int threads : {2, 3, 4}) {
      const at::Tensor spread = testing_support::onOperatorThreads(threads, [&] {
        return module.forward({a, b}).toTensor();
      });
      EXPECT_EQ(std::memcmp(alone.data_ptr(), spread.data_ptr(), alone.nbytes()), 0)
          << a.sizes() << " x " << b.sizes() << " on " << threads << " threads";
    }
  }
}

// Transposed right operands (the keys, the position projections: views of a projection's
// columns) are read as they lie; they give the bits of their dense copies, on any thread
// count.
TEST(FloatMatmulKernelsTest, TransposedOperandsGiveTheBitsOfTheirDenseCopies) {
  torch::manual_seed(9);
  const c10::InferenceMode inference;
  // Heads laid frame-major, as a projection's output is split into them.
  const at::Tensor keys = torch::randn({1, 188, 8, 128}).transpose(1, 2);
  const at::Tensor positions = torch::randn({1, 375, 8, 128}).transpose(1, 2);
  const at::Tensor queries = torch::randn({1, 188, 8, 128}).transpose(1, 2);
  const std::pair<at::Tensor, at::Tensor> cases[] = {
      {queries, keys.transpose(-2, -1)},
      {queries, positions.transpose(-2, -1)},
      {torch::randn({3, 5, 7}), torch::randn({3, 6, 7}).transpose(1, 2)},
      {torch::randn({4, 9}), torch::randn({2, 9}).t()},
      // Broadcast over a batch, sizes past whole tiles of the copy into row order.
      {torch::randn({2, 3, 5, 20}), torch::randn({1, 3, 33, 20}).transpose(-2, -1)},
  };
  torch::jit::Module module = routedMatmul();
  for (const auto& [a, b] : cases) {
    const at::Tensor dense = testing_support::onOperatorThreads(1, [&] {
      return module.forward({a.contiguous(), b.contiguous()}).toTensor();
    });
    EXPECT_TRUE(at::allclose(dense, at::matmul(a, b), 1e-4, 1e-4)) << a.sizes() << " x " << b.sizes();
    for (const int threads : {1, 4}) {
      const at::Tensor inPlace = testing_support::onOperatorThreads(threads, [&] {
        return module.forward({a, b}).toTensor();
      });
      ASSERT_EQ(inPlace.sizes(), dense.sizes());
      EXPECT_EQ(std::memcmp(inPlace.contiguous().data_ptr(), dense.data_ptr(), dense.nbytes()), 0)
          << a.sizes() << " x " << b.sizes() << " on " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace platform::detail
