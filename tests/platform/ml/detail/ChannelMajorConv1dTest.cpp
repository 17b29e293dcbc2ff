#include <gtest/gtest.h>
#include <torch/csrc/jit/api/module.h>
#include <torch/script.h>

#include <cmath>
#include <optional>
#include <string>

#include "platform/ml/detail/ChannelMajorConv1d.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::onOperatorThreads;
using testing_support::sameBits;

// A frozen module with the convolution `call` of the signal `x` (batch × channels × time),
// followed by a relu as a vocoder's layers are. With `routed`, its graph is given to our pass
// (on the 256-bit path), which must take `routed` convolutions.
torch::jit::Module convolutionModule(const at::Tensor& weight, const at::Tensor& bias,
                                     const std::string& call, std::optional<int> routed,
                                     Lanes lanes = Lanes::eight) {
  torch::jit::Module module("Convolution");
  module.register_parameter("weight", weight, false);
  module.register_parameter("bias", bias, false);
  module.define("def forward(self, x: Tensor) -> Tensor:\n    return torch.relu(" + call + ")\n");
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze(module);
  if (routed) {
    EXPECT_EQ(useChannelMajorConv1d(*frozen.get_method("forward").graph(), lanes), *routed) << call;
  }
  return frozen;
}

struct ConvCase {
  const char* name;
  std::int64_t batch;
  std::int64_t inputs;
  std::int64_t outputs;
  std::int64_t time;
  std::int64_t taps;
  std::string call;
  bool routes;
  std::int64_t padding = 0;  // those of the call, for the plain loop beside a routed one
  std::int64_t dilation = 1;
};

// relu(bias + the products in order of input, then tap, each one fused multiply-add), the
// padding's zeros included: ours to the bit, whatever the tiles and pieces it cuts the work in.
at::Tensor plainConvolution(const at::Tensor& x, const at::Tensor& weight, const at::Tensor& bias,
                            std::int64_t padding, std::int64_t dilation) {
  const std::int64_t batch = x.size(0), inputs = x.size(1), time = x.size(2);
  const std::int64_t outputs = weight.size(0), taps = weight.size(2);
  const std::int64_t length = time + 2 * padding - dilation * (taps - 1);
  at::Tensor y = at::empty({batch, outputs, length});
  const auto in = x.accessor<float, 3>();
  const auto w = weight.accessor<float, 3>();
  auto out = y.accessor<float, 3>();
  for (std::int64_t b = 0; b < batch; ++b)
    for (std::int64_t o = 0; o < outputs; ++o)
      for (std::int64_t t = 0; t < length; ++t) {
        float sum = bias.defined() ? bias[o].item<float>() : 0.0f;
        for (std::int64_t i = 0; i < inputs; ++i)
          for (std::int64_t k = 0; k < taps; ++k) {
            const std::int64_t at = t - padding + k * dilation;
            sum = std::fma(w[o][i][k], at >= 0 && at < time ? in[b][i][at] : 0.0f, sum);
          }
        out[b][o][t] = std::max(sum, 0.0f);
      }
  return y;
}

// The tensor library's numbers for output channels and lengths that fill no whole tile,
// signals shorter than a tile or than the taps' reach with the padding, dilations with their
// padding, several signals a call, and inputs so many that a piece of work takes fewer
// samples (or a single tile's); ours the bits of the plain loop on any thread count.
TEST(ChannelMajorConv1dTest, GivesTheConvolutionsNumbersOnAnyThreadCount) {
  const ConvCase cases[] = {
      {"a vocoder's dilated layer", 1, 64, 64, 1000, 11, "torch.conv1d(x, self.weight, self.bias, 1, 25, 5)",
       true, 25, 5},
      {"its last layer (22 outputs, no whole tile)", 1, 32, 22, 301, 7,
       "torch.conv1d(x, self.weight, self.bias, padding=3)", true, 3},
      {"a signal shorter than a tile", 1, 8, 16, 5, 3, "torch.conv1d(x, self.weight, self.bias, padding=1)",
       true, 1},
      {"output length one, reached only through the padding", 1, 5, 16, 3, 7,
       "torch.conv1d(x, self.weight, self.bias, padding=2)", true, 2},
      {"no padding, two signals, 17 outputs", 2, 7, 17, 97, 5, "torch.conv1d(x, self.weight, self.bias)",
       true},
      {"no bias", 1, 16, 20, 50, 3, "torch.conv1d(x, self.weight, None, padding=1, dilation=3)", true, 1, 3},
      {"two taps", 2, 33, 40, 77, 2, "torch.conv1d(x, self.weight, self.bias)", true},
      {"one input", 1, 1, 16, 61, 5, "torch.conv1d(x, self.weight, self.bias, padding=2)", true, 2},
      {"a decoder's 1090 inputs: pieces of three tiles of samples, the last one short", 1, 1090, 20, 301, 3,
       "torch.conv1d(x, self.weight, self.bias, padding=1)", true, 1},
      {"4000 inputs, two signals: pieces of one tile of samples", 2, 4000, 16, 60, 3,
       "torch.conv1d(x, self.weight, self.bias, padding=2, dilation=2)", true, 2, 2},
      {"one tap, a matrix product (the library's)", 2, 33, 40, 77, 1,
       "torch.conv1d(x, self.weight, self.bias)", false},
      {"one output, a decoder's last layer (the library's)", 1, 32, 1, 500, 7,
       "torch.conv1d(x, self.weight, self.bias, padding=3)", false},
      {"strided (the library's)", 1, 8, 16, 40, 3,
       "torch.conv1d(x, self.weight, self.bias, stride=2, padding=1)", false},
      {"padded to the same length by name (the library's)", 1, 8, 16, 40, 3,
       "torch.conv1d(x, self.weight, self.bias, padding='same')", false},
      {"a bias computed at the call (the library's)", 1, 8, 16, 40, 3,
       "torch.conv1d(x, self.weight, self.bias * x[0, 0, 0], padding=1)", false},
  };
  torch::manual_seed(29);
  const c10::InferenceMode inference;
  for (const ConvCase& test : cases) {
    const at::Tensor weight = torch::randn({test.outputs, test.inputs, test.taps});
    const at::Tensor bias = torch::randn({test.outputs});
    torch::jit::Module ours = convolutionModule(weight, bias, test.call, test.routes ? 1 : 0);
    torch::jit::Module theirs = convolutionModule(weight, bias, test.call, std::nullopt);
    const at::Tensor x = torch::randn({test.batch, test.inputs, test.time});
    const at::Tensor expected = onOperatorThreads(1, [&] { return theirs.forward({x}).toTensor(); });
    const at::Tensor alone = onOperatorThreads(1, [&] { return ours.forward({x}).toTensor(); });
    ASSERT_EQ(alone.sizes(), expected.sizes()) << test.name;
    EXPECT_TRUE(at::allclose(alone, expected, 1e-4, 1e-4)) << test.name;
    // The library's own products may differ in their last bits from one thread count to another.
    if (!test.routes) continue;
    const bool biased = test.call.find("None") == std::string::npos;
    EXPECT_TRUE(sameBits(
        alone, plainConvolution(x, weight, biased ? bias : at::Tensor(), test.padding, test.dilation)))
        << test.name;
    for (const int threads : {2, 3, 4}) {
      EXPECT_TRUE(sameBits(onOperatorThreads(threads, [&] { return ours.forward({x}).toTensor(); }), alone))
          << test.name << " on " << threads << " threads";
    }
  }
}

// Grouped convolutions and the 512-bit path keep the library's; so do inputs it reads in
// other ways (gapped, unbatched), and it reports the errors of wrong ones.
TEST(ChannelMajorConv1dTest, OtherConvolutionsAndInputsGetTheTensorLibrarysResultsOrErrors) {
  const c10::InferenceMode inference;
  const at::Tensor weight = torch::randn({16, 4, 3});
  const at::Tensor bias = torch::randn({16});
  convolutionModule(torch::randn({16, 2, 3}), bias,
                    "torch.conv1d(x, self.weight, self.bias, padding=1, groups=2)", 0);
  const std::string call = "torch.conv1d(x, self.weight, self.bias, padding=1)";
  convolutionModule(weight, bias, call, 0, Lanes::sixteen);
  torch::jit::Module ours = convolutionModule(weight, bias, call, 1);
  torch::jit::Module theirs = convolutionModule(weight, bias, call, std::nullopt);
  const at::Tensor gapped = torch::randn({1, 4, 32}).slice(2, 0, 32, 2);
  EXPECT_TRUE(
      at::allclose(ours.forward({gapped}).toTensor(), theirs.forward({gapped}).toTensor(), 1e-5, 1e-5));
  const at::Tensor unbatched = torch::randn({4, 16});
  EXPECT_TRUE(
      at::allclose(ours.forward({unbatched}).toTensor(), theirs.forward({unbatched}).toTensor(), 1e-5, 1e-5));
  EXPECT_ANY_THROW(ours.forward({torch::randn({1, 4, 8}, at::kDouble)}));
  EXPECT_ANY_THROW(ours.forward({torch::randn({1, 5, 8})}));
  torch::jit::Module unpadded = convolutionModule(weight, bias, "torch.conv1d(x, self.weight, self.bias)", 1);
  EXPECT_ANY_THROW(unpadded.forward({torch::randn({1, 4, 2})}));
}

}  // namespace
}  // namespace platform::detail
