#include <gtest/gtest.h>
#include <torch/torch.h>

#include <vector>

#include "platform/ml/KernelPath.hpp"
#include "platform/ml/detail/ExponentialKernels.hpp"
#include "platform/ml/detail/PackedFloatMatrix.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

at::Tensor product(const PackedFloatMatrix& matrix, const at::Tensor& x, const at::Tensor& bias,
                   Lanes lanes = widestLanes()) {
  at::Tensor y = at::empty({x.size(0), matrix.outputs()});
  matrix.multiply(x.data_ptr<float>(), x.size(0), bias.defined() ? bias.data_ptr<float>() : nullptr,
                  y.data_ptr<float>(), lanes);
  return y;
}

// The vector widths of the product this processor runs.
std::vector<Lanes> lanesHere() {
  if (widestLanes() == Lanes::sixteen) return {Lanes::eight, Lanes::sixteen};
  return {Lanes::eight};
}

const char* nameOf(Lanes lanes) { return lanes == Lanes::sixteen ? "16 lanes" : "8 lanes"; }

struct ShapeCase {
  const char* name;
  std::int64_t rows;
  std::int64_t inputs;
  std::int64_t outputs;
  bool bias;
};

// Every combination of the blocks' remainders, in each vector width: rows past a block of six
// (and past the two blocks a 16-lane pass takes, and past the rows packed at a time), inputs
// past a pass of 256, outputs past a panel of 16 (the last panel's tile), a panel without a
// second beside it, and fewer outputs than a panel. The widths give the same bits.
TEST(PackedFloatMatrixTest, GivesTheProductForEveryShape) {
  if (!PackedFloatMatrix::takesPackedProducts()) GTEST_SKIP() << "not taken on " << processorName();
  torch::manual_seed(3);
  const ShapeCase cases[] = {
      {"one row", 1, 48, 40, true},
      {"one block of rows, one pass, whole panels", 6, 256, 64, true},
      {"rows past a block, inputs past a pass", 7, 300, 32, false},
      {"a last panel of one output", 13, 513, 17, true},
      {"rows past two blocks, an odd panel", 25, 300, 48, true},
      {"fewer outputs than a panel", 5, 40, 3, true},
      {"a window", 40, 1030, 100, true},
      {"rows past those packed at a time", 1700, 40, 20, true},
      {"no inputs", 3, 0, 20, true},
  };
  for (const ShapeCase& test : cases) {
    const at::Tensor weight = torch::randn({test.outputs, test.inputs});
    const at::Tensor bias = test.bias ? torch::randn({test.outputs}) : at::Tensor();
    const at::Tensor x = torch::randn({test.rows, test.inputs});
    const at::Tensor stored = weight.clone();
    // Packed from weights held elsewhere too, then from weights nothing else holds.
    const PackedFloatMatrix matrix(weight);
    const PackedFloatMatrix own(weight.clone());
    EXPECT_TRUE(at::equal(weight, stored)) << test.name << ": weights held elsewhere are left as they were";
    EXPECT_TRUE(at::equal(matrix.unpacked(), weight)) << test.name;
    EXPECT_TRUE(at::equal(own.unpacked(), weight)) << test.name;
    const at::Tensor expected =
        at::linear(x.to(at::kDouble), weight.to(at::kDouble),
                   bias.defined() ? c10::optional<at::Tensor>(bias.to(at::kDouble)) : c10::nullopt);
    const at::Tensor narrow = product(matrix, x, bias, Lanes::eight);
    for (const Lanes lanes : lanesHere()) {
      const at::Tensor ours = product(matrix, x, bias, lanes);
      EXPECT_TRUE(at::allclose(ours.to(at::kDouble), expected, 1e-5, 1e-4))
          << test.name << ", " << nameOf(lanes);
      EXPECT_TRUE(testing_support::sameBits(ours, product(own, x, bias, lanes)))
          << test.name << ", " << nameOf(lanes);
      EXPECT_TRUE(testing_support::sameBits(ours, narrow)) << test.name << ", " << nameOf(lanes);
    }
  }
}

// Each result sums its passes in one order on one thread: the same bits on any thread count
// and whichever rows share its call, in each vector width.
TEST(PackedFloatMatrixTest, SameBitsOnAnyThreadCountAndRowCount) {
  if (!PackedFloatMatrix::takesPackedProducts()) GTEST_SKIP() << "not taken on " << processorName();
  torch::manual_seed(4);
  const at::Tensor weight = torch::randn({200, 600});
  const at::Tensor bias = torch::randn({200});
  const at::Tensor x = torch::randn({23, 600});
  const PackedFloatMatrix matrix(weight);
  for (const Lanes lanes : lanesHere()) {
    const at::Tensor alone =
        testing_support::onOperatorThreads(1, [&] { return product(matrix, x, bias, lanes); });
    for (const int threads : {2, 3, 4}) {
      const at::Tensor spread =
          testing_support::onOperatorThreads(threads, [&] { return product(matrix, x, bias, lanes); });
      EXPECT_TRUE(testing_support::sameBits(alone, spread)) << threads << " threads, " << nameOf(lanes);
    }
    for (const std::int64_t row : {0, 13, 22}) {
      EXPECT_TRUE(testing_support::sameBits(alone.narrow(0, row, 1),
                                            product(matrix, x.narrow(0, row, 1).contiguous(), bias, lanes)))
          << "row " << row << " alone, " << nameOf(lanes);
    }
  }
}

}  // namespace
}  // namespace platform::detail
