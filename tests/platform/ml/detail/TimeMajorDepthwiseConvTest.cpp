#include <gtest/gtest.h>
#include <torch/csrc/jit/api/module.h>
#include <torch/script.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/detail/TimeMajorDepthwiseConv.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::onOperatorThreads;
using testing_support::sameBits;

// A frozen module with the convolution `call` of the frames `x` (batch × time × channels),
// as a conformer's convolution block computes it. With `routed`, its graph is given to our
// pass, which must take `routed` convolutions.
torch::jit::Module convolutionModule(const at::Tensor& weight, const at::Tensor& bias,
                                     const std::string& call, std::optional<int> routed) {
  torch::jit::Module module("Convolution");
  module.register_parameter("weight", weight, false);
  module.register_parameter("bias", bias, false);
  module.define("def forward(self, x: Tensor) -> Tensor:\n    return torch.silu(" + call +
                ").transpose(1, 2)\n");
  module.eval();
  // Frozen as models are loaded: the convolution's settings become constants.
  torch::jit::Module frozen = torch::jit::freeze(module);
  if (routed) {
    EXPECT_EQ(useTimeMajorDepthwiseConv(*frozen.get_method("forward").graph()), *routed) << call;
  }
  return frozen;
}

struct ConvCase {
  const char* name;
  std::int64_t time;
  std::int64_t channels;
  std::int64_t taps;
  std::string call;
  bool routes;
};

// The tensor library's numbers for every window length (shorter than the taps reach
// included), channel count (no multiple of a vector) and padding, the same bits on any
// thread count, and the result's rows dense after the transposition back.
TEST(TimeMajorDepthwiseConvTest, GivesTheConvolutionsNumbersOnAnyThreadCount) {
  const ConvCase cases[] = {
      {"a window of the encoder", 188, 1024, 9,
       "torch.conv1d(x.transpose(1, 2), self.weight, self.bias, padding=4, groups=1024)", true},
      {"odd channels, a short window", 5, 37, 9,
       "torch.conv1d(x.transpose(1, 2), self.weight, self.bias, padding=4, groups=37)", true},
      {"one frame", 1, 20, 3, "torch.conv1d(x.transpose(1, 2), self.weight, self.bias, padding=1, groups=20)",
       true},
      {"no padding", 30, 16, 5, "torch.conv1d(x.transpose(-1, -2), self.weight, self.bias, groups=16)", true},
      {"no bias", 30, 16, 5, "torch.conv1d(x.transpose(1, 2), self.weight, None, padding=2, groups=16)",
       true},
      {"strided (the library's)", 30, 16, 5,
       "torch.conv1d(x.transpose(1, 2), self.weight, self.bias, stride=2, padding=2, groups=16)", false},
      {"a bias computed at the call (the library's)", 30, 16, 5,
       "torch.conv1d(x.transpose(1, 2), self.weight, self.bias * x[0, 0, 0], padding=2, groups=16)", false},
      {"channel-major input (the library's)", 16, 16, 5,
       "torch.conv1d(x, self.weight, self.bias, padding=2, groups=16)", false},
  };
  torch::manual_seed(17);
  const c10::InferenceMode inference;
  for (const ConvCase& test : cases) {
    const at::Tensor weight = torch::randn({test.channels, 1, test.taps});
    const at::Tensor bias = torch::randn({test.channels});
    torch::jit::Module ours = convolutionModule(weight, bias, test.call, test.routes ? 1 : 0);
    torch::jit::Module theirs = convolutionModule(weight, bias, test.call, std::nullopt);
    const at::Tensor x = torch::randn({2, test.time, test.channels});
    const at::Tensor expected = onOperatorThreads(1, [&] { return theirs.forward({x}).toTensor(); });
    const at::Tensor alone = onOperatorThreads(1, [&] { return ours.forward({x}).toTensor(); });
    ASSERT_EQ(alone.sizes(), expected.sizes()) << test.name;
    EXPECT_TRUE(at::allclose(alone, expected, 1e-5, 1e-5)) << test.name;
    if (test.routes) {
      EXPECT_TRUE(alone.is_contiguous()) << test.name;
    }
    for (const int threads : {2, 3, 4}) {
      EXPECT_TRUE(sameBits(onOperatorThreads(threads, [&] { return ours.forward({x}).toTensor(); }), alone))
          << test.name << " on " << threads << " threads";
    }
  }
}

TEST(TimeMajorDepthwiseConvTest, OtherFramesGetTheTensorLibrarysResultsOrErrors) {
  const c10::InferenceMode inference;
  const at::Tensor weight = torch::randn({8, 1, 3});
  const at::Tensor bias = torch::randn({8});
  const std::string call = "torch.conv1d(x.transpose(1, 2), self.weight, self.bias, padding=1, groups=8)";
  torch::jit::Module ours = convolutionModule(weight, bias, call, 1);
  torch::jit::Module theirs = convolutionModule(weight, bias, call, std::nullopt);
  // Frames with gaps between their channels (every other one of a wider row).
  const at::Tensor gapped = torch::randn({1, 6, 16}).slice(2, 0, 16, 2);
  EXPECT_TRUE(
      at::allclose(ours.forward({gapped}).toTensor(), theirs.forward({gapped}).toTensor(), 1e-5, 1e-5));
  // Doubles against float weights, and frames too short for the taps: the library's errors.
  EXPECT_ANY_THROW(ours.forward({torch::randn({1, 6, 8}, at::kDouble)}));
  torch::jit::Module unpadded =
      convolutionModule(weight, bias, "torch.conv1d(x.transpose(1, 2), self.weight, self.bias, groups=8)", 1);
  EXPECT_ANY_THROW(unpadded.forward({torch::randn({1, 2, 8})}));
}

}  // namespace
}  // namespace platform::detail
