#include <gtest/gtest.h>
#include <torch/torch.h>

#include <string>
#include <vector>

#include "platform/ml/detail/FewRowsMatmul.hpp"
#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "platform/ml/detail/PanelPackedProduct.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

struct ShapeCase {
  const char* name;
  std::vector<std::int64_t> batch;
  std::int64_t rows;
  std::int64_t inner;
  std::int64_t columns;
};

// Rows past whole passes and pieces, columns short of a panel or of one vector, one inner
// value, batches: each edge of the panels and the pieces.
const ShapeCase kShapes[] = {
    {"a flow decoder's output layer, cut down", {}, 200, 64, 100},
    {"one row past a piece of rows", {}, 97, 70, 157},
    {"the fewest rows taken, one column", {}, 256, 33, 1},
    {"columns short of one vector", {}, 31, 9, 7},
    {"one inner value", {}, 40, 1, 45},
    {"a batch of three", {3}, 50, 17, 40},
    {"4-D batch", {2, 2}, 29, 16, 64},
};

at::Tensor randomOf(const std::vector<std::int64_t>& batch, std::int64_t rows, std::int64_t columns) {
  std::vector<std::int64_t> shape = batch;
  shape.push_back(rows);
  shape.push_back(columns);
  return torch::randn(shape);
}

// The plain row kernel, one matrix of the batch after another: each sum a fused multiply-add
// per inner value from zero, in order.
at::Tensor plainReference(const at::Tensor& a, const at::Tensor& b) {
  const std::int64_t rows = a.size(-2), inner = a.size(-1), columns = b.size(-1);
  std::vector<std::int64_t> shape(a.sizes().begin(), a.sizes().end());
  shape.back() = columns;
  at::Tensor y = at::empty(shape);
  const std::int64_t batch = a.numel() / (rows * inner);
  for (std::int64_t m = 0; m < batch; ++m) {
    rowsTimesColumns(a.data_ptr<float>() + m * rows * inner, b.data_ptr<float>() + m * inner * columns,
                     y.data_ptr<float>() + m * rows * columns, rows, inner, columns, 0, columns, Lanes::one);
  }
  return y;
}

// Every vector width the processor has, and the plain form, gives the plain row kernel's
// bits, on one thread and on four.
TEST(PanelPackedProductTest, SameBitsAsThePlainRowKernelInEveryWidthAndOnAnyThreadCount) {
  torch::manual_seed(12);
  const c10::InferenceMode inference;
  for (const ShapeCase& shape : kShapes) {
    const at::Tensor a = randomOf(shape.batch, shape.rows, shape.inner);
    const at::Tensor b = randomOf(shape.batch, shape.inner, shape.columns);
    const at::Tensor expected = plainReference(a, b);
    ASSERT_TRUE(
        at::allclose(expected, at::matmul(a.to(at::kDouble), b.to(at::kDouble)).to(at::kFloat), 1e-4, 1e-4))
        << shape.name;
    for (const Lanes lanes : {Lanes::one, Lanes::eight, Lanes::sixteen}) {
      if (static_cast<int>(lanes) > static_cast<int>(widestLanes())) continue;
      // The same matrix lying column after column, read through its strides.
      const at::Tensor transposedView = b.transpose(-2, -1).contiguous().transpose(-2, -1);
      for (const int threads : {1, 4}) {
        for (const at::Tensor& right : {b, transposedView}) {
          const at::Tensor ours =
              testing_support::onOperatorThreads(threads, [&] { return panelProduct(a, right, lanes); });
          EXPECT_TRUE(testing_support::sameBits(ours, expected))
              << shape.name << ", lanes " << static_cast<int>(lanes) << ", " << threads << " threads"
              << (right.is_contiguous() ? "" : ", transposed view");
        }
      }
    }
  }
}

// Where the matrix library has no blocked kernel (no 512-bit vectors), the float product of
// many rows takes the panels, a transposed right operand (attention scores) too, and gives
// the row kernels' bits as before.
TEST(PanelPackedProductTest, TheFloatProductOfManyRowsTakesThemWithTheRowKernelsBits) {
  if (widestLanes() == Lanes::sixteen) GTEST_SKIP() << "the matrix library's blocked kernels take these";
  torch::manual_seed(13);
  const c10::InferenceMode inference;
  EXPECT_FALSE(takesPanelProduct(255));
  EXPECT_TRUE(takesPanelProduct(256));
  const at::Tensor h = torch::randn({1, 260, 48});
  const at::Tensor weight = torch::randn({48, 72});
  EXPECT_TRUE(
      testing_support::sameBits(floatMatmul(h, weight), rowOrderedMatmul(h.squeeze(0), weight).unsqueeze(0)));
  const at::Tensor scores = floatMatmul(h, h.transpose(1, 2));
  EXPECT_TRUE(testing_support::sameBits(scores, rowOrderedMatmul(h, h.transpose(1, 2).contiguous())));
  EXPECT_TRUE(testing_support::sameBits(scores, panelProduct(h, h.transpose(1, 2).contiguous())));
  // A matrix broadcast over the batch is read where it lies, once for each.
  const at::Tensor batch = torch::randn({2, 260, 16});
  const at::Tensor shared = torch::randn({1, 16, 40});
  EXPECT_TRUE(testing_support::sameBits(floatMatmul(batch, shared),
                                        rowOrderedMatmul(batch, shared.expand({2, 16, 40}).contiguous())));
}

}  // namespace
}  // namespace platform::detail
