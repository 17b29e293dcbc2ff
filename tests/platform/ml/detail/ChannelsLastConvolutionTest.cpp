#include <gtest/gtest.h>
#include <torch/torch.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ml/KernelPath.hpp"
#include "platform/ml/detail/ChannelsLastConvolution.hpp"
#include "platform/ml/detail/WinogradConvolution.hpp"
#include "tests/support/ml/CallOperator.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::callOperator;
using testing_support::onOperatorThreads;
using testing_support::sameBits;

at::Tensor roundedToBfloat16(const at::Tensor& x) { return x.to(at::kBFloat16).to(at::kFloat); }

struct ConvolutionCase {
  const char* name;
  std::vector<std::int64_t> input;   // batch, channels, rows, columns
  std::vector<std::int64_t> weight;  // outputs, inputs, kernel rows, kernel columns
  ChannelsLastSettings settings;
  bool bias;
};

// The tensor library's float32 convolution of the same bfloat16 inputs, with the bias, the
// residual and the relu after it, within the result's own rounding to bfloat16; the same
// bits on one thread and four. The 3×3 convolutions that take fewer products here round their
// transformed inputs and weights to bfloat16 too: those come within 2⁻⁷ of the sum of the
// products' magnitudes (the error of rounding one factor of each product is 2⁻⁹ of it; an
// input or a weight in the wrong place is off by about all of it).
TEST(ChannelsLastConvolutionTest, GivesTheFloatConvolutionWithinBfloat16OnAnyThreadCount) {
  if (!kernelPaths().bfloat16) GTEST_SKIP() << "no native bfloat16 on " << processorName();
  const ConvolutionCase cases[] = {
      {"a 3x3 of a trunk's block",
       {1, 32, 20, 37},
       {32, 32, 3, 3},
       {{1, 1}, {1, 1}, {1, 1}, false, true},
       true},
      {"with its shortcut's sum",
       {1, 32, 20, 37},
       {32, 32, 3, 3},
       {{1, 1}, {1, 1}, {1, 1}, true, true},
       true},
      {"a strided block's first",
       {2, 16, 21, 38},
       {32, 16, 3, 3},
       {{2, 2}, {1, 1}, {1, 1}, false, true},
       true},
      {"a 1x1 shortcut, summed", {1, 16, 20, 37}, {32, 16, 1, 1}, {{2, 2}, {0, 0}, {1, 1}, true, true}, true},
      {"one input channel (a stem)",
       {1, 1, 20, 37},
       {8, 1, 3, 3},
       {{1, 1}, {1, 1}, {1, 1}, false, true},
       true},
      {"dilated, uneven, no bias or relu",
       {1, 16, 19, 23},
       {24, 16, 5, 3},
       {{1, 2}, {4, 1}, {2, 1}, false, false},
       false},
      {"a 3x3 of odd rows, two images, an odd number of panels, no bias or relu",
       {2, 16, 9, 14},
       {48, 16, 3, 3},
       {{1, 1}, {1, 1}, {1, 1}, false, false},
       false},
      {"a 3x3 of a row longer than one piece of work, summed",
       {1, 16, 3, 701},
       {16, 16, 3, 3},
       {{1, 1}, {1, 1}, {1, 1}, true, true},
       true},
  };
  torch::manual_seed(9);
  const c10::InferenceMode inference;
  for (const ConvolutionCase& test : cases) {
    const auto& s = test.settings;
    const at::Tensor weight = torch::randn(test.weight) / std::sqrt(static_cast<double>(test.weight[1] * 9));
    const at::Tensor bias = test.bias ? torch::randn({test.weight[0]}) * 0.1 : at::Tensor();
    const at::Tensor x = roundedToBfloat16(torch::randn(test.input));
    at::Tensor expected = at::conv2d(x, roundedToBfloat16(weight), bias, s.stride, s.padding, s.dilation);
    const at::Tensor residual = roundedToBfloat16(torch::randn(expected.sizes()));
    if (s.residual) expected = expected + residual;
    if (s.relu) expected = expected.relu();

    const c10::IValue convolution = channelsLastConvolution(weight, bias, s);
    const auto run = [&] {
      return s.residual ? callOperator(kChannelsLastConvolutionAdd, {x, residual, convolution})
                        : callOperator(kChannelsLastConvolution, {x, convolution});
    };
    const at::Tensor alone = onOperatorThreads(1, run);
    ASSERT_EQ(alone.sizes(), expected.sizes()) << test.name;
    EXPECT_EQ(alone.scalar_type(), at::kBFloat16) << test.name;
    EXPECT_TRUE(alone.is_contiguous(at::MemoryFormat::ChannelsLast)) << test.name;
    const double scale = expected.abs().max().item<double>();
    const at::Tensor error = (alone.to(at::kFloat) - expected).abs();
    at::Tensor allowed = expected.abs() * (1.0 / 128) + 1e-4 * scale;
    if (WinogradConvolution::takes(test.weight, s.stride, s.padding, s.dilation)) {
      at::Tensor magnitudes =
          at::conv2d(x.abs(), roundedToBfloat16(weight).abs(), c10::nullopt, s.stride, s.padding, s.dilation);
      if (bias.defined()) magnitudes = magnitudes + bias.abs().reshape({-1, 1, 1});
      if (s.residual) magnitudes = magnitudes + residual.abs();
      allowed = expected.abs() * (1.0 / 128) + magnitudes * (1.0 / 128);
    }
    EXPECT_TRUE((error <= allowed).all().item<bool>())
        << test.name << ": off by up to " << error.max().item<double>() << " of " << scale;
    EXPECT_TRUE(sameBits(onOperatorThreads(4, run), alone)) << test.name;
  }
}

// The result takes the residual's memory only when nothing else holds it: a residual the
// caller still holds keeps its values.
TEST(ChannelsLastConvolutionTest, AddsIntoTheResidualOnlyWhenNothingElseHoldsIt) {
  if (!kernelPaths().bfloat16) GTEST_SKIP() << "no native bfloat16 on " << processorName();
  torch::manual_seed(4);
  const c10::InferenceMode inference;
  const at::Tensor weight = torch::randn({16, 16, 3, 3}) * 0.1;
  const c10::IValue convolution =
      channelsLastConvolution(weight, torch::randn({16}), {{1, 1}, {1, 1}, {1, 1}, true, true});
  const at::Tensor x =
      torch::randn({1, 16, 9, 13}).to(at::kBFloat16).contiguous(at::MemoryFormat::ChannelsLast);
  const auto freshResidual = [] {
    torch::manual_seed(5);
    return torch::randn({1, 16, 9, 13}).to(at::kBFloat16).contiguous(at::MemoryFormat::ChannelsLast);
  };

  const at::Tensor held = freshResidual();
  const at::Tensor before = held.clone();
  const at::Tensor copied = callOperator(kChannelsLastConvolutionAdd, {x, held, convolution});
  EXPECT_TRUE(sameBits(held, before));
  EXPECT_NE(copied.data_ptr(), held.data_ptr());

  at::Tensor handed = freshResidual();
  const void* memory = handed.data_ptr();
  torch::jit::Stack stack = {x, std::move(handed), convolution};
  const at::Tensor inPlace = callOperator(kChannelsLastConvolutionAdd, std::move(stack));
  EXPECT_EQ(inPlace.data_ptr(), memory);
  EXPECT_TRUE(sameBits(inPlace, copied));
}

}  // namespace
}  // namespace platform::detail
