#include <gtest/gtest.h>
#include <torch/torch.h>

#include <vector>

#include "platform/ml/detail/StrideTwoPlaneConvolution.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::sameBits;

struct PlaneCase {
  const char* name;
  std::int64_t inputPlanes;
  std::int64_t outputPlanes;
  std::int64_t rows;
  std::int64_t columns;
  bool bias = true;
  bool relu = false;
};

// `x` (planes × rows × columns) through the kernel in `lanes`.
at::Tensor convolved(const at::Tensor& x, const at::Tensor& weight, const at::Tensor& bias, bool relu,
                     Lanes lanes) {
  at::Tensor y =
      at::full({weight.size(0), halvedWithoutPadding(x.size(1)), halvedWithPadding(x.size(2))}, NAN);
  strideTwoPlaneConvolution(
      x.data_ptr<float>(), x.size(0), x.size(1), x.size(2),
      {weight.data_ptr<float>(), bias.defined() ? bias.data_ptr<float>() : nullptr, weight.size(0), relu},
      y.data_ptr<float>(), lanes);
  return y;
}

// The tensor library's convolution of the same planes (padding in columns only), in double,
// and every vector width's result with the same bits: a stem's strip (through a relu), a
// depthwise strip, odd and even columns, rows no multiple of a vector wide (one output column,
// 9, 17, 50), the fewest rows, and no bias.
TEST(StrideTwoPlaneConvolutionTest, GivesTheLibrarysConvolutionWithTheSameBitsInEveryWidth) {
  const PlaneCase cases[] = {
      {"a stem's first strip", 1, 32, 39, 128, true, true},
      {"rows of 50, through a relu", 1, 8, 7, 100, true, true},
      {"a depthwise strip", 24, 24, 19, 64},
      {"odd columns", 1, 8, 7, 33},
      {"columns for 9 outputs", 5, 5, 9, 18},
      {"one output column", 3, 3, 5, 2},
      {"one column in", 1, 4, 5, 1},
      {"the fewest rows", 2, 2, 3, 40},
      {"no bias", 6, 6, 11, 34, false},
  };
  torch::manual_seed(41);
  for (const PlaneCase& test : cases) {
    const at::Tensor x = torch::randn({test.inputPlanes, test.rows, test.columns});
    const at::Tensor weight = torch::randn({test.outputPlanes, 1, 3, 3});
    const at::Tensor bias = test.bias ? torch::randn({test.outputPlanes}) : at::Tensor();
    const std::int64_t groups = test.inputPlanes == 1 ? 1 : test.inputPlanes;
    const at::Tensor convolution =
        at::conv2d(x.unsqueeze(0).to(at::kDouble), weight.to(at::kDouble),
                   bias.defined() ? bias.to(at::kDouble) : at::Tensor(), at::IntArrayRef{2, 2},
                   at::IntArrayRef{0, 1}, at::IntArrayRef{1, 1}, groups)
            .squeeze(0)
            .to(at::kFloat);
    const at::Tensor expected = test.relu ? at::relu(convolution) : convolution;
    const at::Tensor plain = convolved(x, weight, bias, test.relu, Lanes::one);
    ASSERT_EQ(plain.sizes(), expected.sizes()) << test.name;
    EXPECT_TRUE(at::allclose(plain, expected, 1e-5, 1e-5)) << test.name;
    for (const Lanes lanes : {Lanes::eight, Lanes::sixteen}) {
      if (static_cast<int>(lanes) > static_cast<int>(widestLanes())) continue;
      EXPECT_TRUE(sameBits(convolved(x, weight, bias, test.relu, lanes), plain))
          << test.name << " in " << (lanes == Lanes::eight ? 8 : 16) << " lanes";
    }
  }
}

}  // namespace
}  // namespace platform::detail
