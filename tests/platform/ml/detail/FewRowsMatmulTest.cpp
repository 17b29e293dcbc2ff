#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <functional>
#include <string>

#include "platform/ml/detail/FewRowsMatmul.hpp"
#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "tests/support/ml/GraphNodes.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

// A frozen module of `body` over (a, b), its products by widened operands routed to ours.
torch::jit::Module routed(const std::string& body, int expectedRoutes) {
  torch::jit::Module module("Attend");
  module.define("def forward(self, a: Tensor, b: Tensor) -> Tensor:\n" + body);
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze_module(module);
  torch::jit::Graph& graph = *frozen.get_method("forward").graph();
  EXPECT_EQ(useHalfOperandMatmul(graph), expectedRoutes) << body;
  EXPECT_EQ(testing_support::nodesOfKind(graph, "quedra::matmul_half"), expectedRoutes) << body;
  return frozen;
}

// Only a product whose right operand is widened for it alone is routed; the widening goes.
TEST(FewRowsMatmulTest, RoutesOnlyProductsOfAWidenedOperandUsedByThemAlone) {
  struct RouteCase {
    const char* body;
    int routes;
  };
  const RouteCase cases[] = {
      {"    return torch.matmul(a, b.float())\n", 1},
      {"    return torch.matmul(torch.softmax(torch.matmul(a, b.float()), -1), b.transpose(-1, "
       "-2).float())\n",
       2},
      {"    return torch.matmul(a, b)\n", 0},
      {"    return torch.matmul(a, b.double())\n", 0},
      {"    c = b.float()\n    return torch.matmul(a, c) + c.sum()\n", 0},
  };
  for (const RouteCase& test : cases) {
    torch::jit::Module module = routed(test.body, test.routes);
    if (test.routes > 0) {
      EXPECT_EQ(testing_support::nodesOfKind(*module.get_method("forward").graph(), "aten::to"), 0)
          << test.body;
    }
  }
}

// Rows by float16 matrices, the shapes a decoder step's attention takes and the edges of its
// column blocks, give the widened product's numbers (its sums in double); other operands take
// the float product and give its numbers too.
TEST(FewRowsMatmulTest, EveryProductGivesTheWidenedProductsNumbers) {
  torch::manual_seed(4);
  const c10::InferenceMode inference;
  struct ProductCase {
    const char* name;
    std::function<std::pair<at::Tensor, at::Tensor>()> operands;
  };
  const ProductCase cases[] = {
      {"scores over the window's keys",
       [] {
         return std::pair{torch::randn({8, 1, 64}), torch::randn({8, 64, 1500}).to(at::kHalf)};
       }},
      {"context over its values",
       [] {
         return std::pair{torch::softmax(torch::randn({8, 1, 1500}), -1),
                          torch::randn({8, 1500, 64}).to(at::kHalf)};
       }},
      {"columns short of one vector",
       [] {
         return std::pair{torch::randn({2, 1, 9}), torch::randn({2, 9, 7}).to(at::kHalf)};
       }},
      {"a block and a tail",
       [] {
         return std::pair{torch::randn({3, 1, 5}), torch::randn({3, 5, 157}).to(at::kHalf)};
       }},
      {"a few rows, 4-D",
       [] {
         return std::pair{torch::randn({1, 2, 3, 16}), torch::randn({1, 2, 16, 40}).to(at::kHalf)};
       }},
      {"one inner value",
       [] {
         return std::pair{torch::randn({4, 1, 1}), torch::randn({4, 1, 33}).to(at::kHalf)};
       }},
      {"float operand (a set written before)",
       [] {
         return std::pair{torch::randn({8, 1, 64}), torch::randn({8, 64, 300})};
       }},
      {"many rows (the float product)",
       [] {
         return std::pair{torch::randn({2, 40, 16}), torch::randn({2, 16, 24}).to(at::kHalf)};
       }},
      {"broadcast batch",
       [] {
         return std::pair{torch::randn({1, 1, 6}), torch::randn({3, 6, 20}).to(at::kHalf)};
       }},
      {"transposed operand",
       [] {
         return std::pair{torch::randn({2, 1, 6}), torch::randn({2, 20, 6}).to(at::kHalf).transpose(1, 2)};
       }},
  };
  torch::jit::Module module = routed("    return torch.matmul(a, b.float())\n", 1);
  for (const ProductCase& test : cases) {
    const auto [a, b] = test.operands();
    const at::Tensor expected = at::matmul(a.to(at::kDouble), b.to(at::kDouble)).to(at::kFloat);
    const at::Tensor ours = module.forward({a, b}).toTensor();
    ASSERT_EQ(ours.sizes(), expected.sizes()) << test.name;
    EXPECT_EQ(ours.scalar_type(), at::kFloat) << test.name;
    EXPECT_TRUE(at::allclose(ours, expected, 1e-4, 1e-4)) << test.name;
  }
}

// Each sum runs in one order on one thread: the same bits on any thread count, in every
// vector width the processor has and however many rows share a pass, for float16 and float
// matrices alike.
TEST(FewRowsMatmulTest, SameBitsOnAnyThreadCountAndVectorWidth) {
  torch::manual_seed(8);
  const c10::InferenceMode inference;
  for (const at::ScalarType type : {at::kHalf, at::kFloat}) {
    // One query per head, and a window's 37 rows (row blocks of 16, passes of 4 and 1).
    for (const std::int64_t rows : {1, 37}) {
      const at::Tensor a = torch::randn({8, rows, 64});
      const at::Tensor b = torch::randn({8, 64, 1500}).to(type);
      const at::Tensor alone = testing_support::onOperatorThreads(1, [&] { return rowOrderedMatmul(a, b); });
      for (const int threads : {2, 3, 4}) {
        const at::Tensor spread =
            testing_support::onOperatorThreads(threads, [&] { return rowOrderedMatmul(a, b); });
        EXPECT_TRUE(testing_support::sameBits(alone, spread)) << rows << " rows on " << threads << " threads";
      }
      // Row by row, each result is the same sum.
      EXPECT_TRUE(testing_support::sameBits(alone.select(1, rows - 1),
                                            rowOrderedMatmul(a.narrow(1, rows - 1, 1), b).squeeze(1)))
          << rows << " rows";
    }
  }
  // Several rows share each pass over the matrix; a single row reads whole stretches of its
  // rows, in every vector width, a window's keys among them (1500 columns, a tail of 12).
  struct WidthCase {
    std::int64_t rows;
    std::int64_t inner;
    std::int64_t columns;
  };
  for (const auto [rows, inner, columns] :
       {WidthCase{7, 70, 157}, WidthCase{1, 70, 157}, WidthCase{1, 64, 1500}}) {
    const at::Tensor left = torch::randn({rows, inner});
    const at::Tensor matrix = torch::randn({inner, columns}).to(at::kHalf);
    const at::Tensor floats = matrix.to(at::kFloat);
    const auto product = [&](Lanes lanes, bool half) {
      at::Tensor y = at::empty({rows, columns});
      if (half) {
        rowsTimesColumns(left.data_ptr<float>(), matrix.data_ptr<c10::Half>(), y.data_ptr<float>(), rows,
                         inner, columns, 0, columns, lanes);
      } else {
        rowsTimesColumns(left.data_ptr<float>(), floats.data_ptr<float>(), y.data_ptr<float>(), rows, inner,
                         columns, 0, columns, lanes);
      }
      return y;
    };
    const at::Tensor plain = product(Lanes::one, true);
    EXPECT_TRUE(at::allclose(plain, at::matmul(left.to(at::kDouble), floats.to(at::kDouble)).to(at::kFloat),
                             1e-4, 1e-4));
    for (const Lanes lanes : {Lanes::one, Lanes::eight, Lanes::sixteen}) {
      if (static_cast<int>(lanes) > static_cast<int>(widestLanes())) continue;
      // The float16 values widen exactly, so both matrices give the same bits.
      EXPECT_TRUE(testing_support::sameBits(product(lanes, true), plain))
          << rows << " by " << columns << ", lanes " << static_cast<int>(lanes);
      EXPECT_TRUE(testing_support::sameBits(product(lanes, false), plain))
          << rows << " by " << columns << ", lanes " << static_cast<int>(lanes);
    }
  }
}

// A decoder step's self-attention (one query per head over the cache) takes these kernels
// through the float product too, and gives its numbers.
TEST(FewRowsMatmulTest, TheFloatProductTakesThemForAFewRows) {
  torch::manual_seed(6);
  const c10::InferenceMode inference;
  const at::Tensor a = torch::randn({8, 1, 64});
  const at::Tensor b = torch::randn({8, 64, 224});
  ASSERT_TRUE(takesFewRowsMatmul(a, b));
  EXPECT_FALSE(takesFewRowsMatmul(torch::randn({8, 9, 64}), b));
  EXPECT_FALSE(takesFewRowsMatmul(a, torch::randn({8, 224, 64}).transpose(1, 2)));
  EXPECT_TRUE(testing_support::sameBits(floatMatmul(a, b), rowOrderedMatmul(a, b)));
  EXPECT_TRUE(at::allclose(floatMatmul(a, b), at::matmul(a.to(at::kDouble), b.to(at::kDouble)).to(at::kFloat),
                           1e-5, 1e-5));
}

}  // namespace
}  // namespace platform::detail
