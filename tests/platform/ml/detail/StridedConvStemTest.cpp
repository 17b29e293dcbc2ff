#include <gtest/gtest.h>
#include <torch/csrc/jit/api/module.h>
#include <torch/script.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ml/detail/StridedConvStem.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::onOperatorThreads;
using testing_support::sameBits;

// The masking of the speech encoders' subsampling: the time steps from `length` on zeroed,
// nothing done when every step is valid.
const char* const kKeepValid = R"(
def keep_valid(self, x: Tensor, length: Tensor) -> Tensor:
    time = x.size(2)
    if bool((length >= time).all()):
        return x
    valid = torch.arange(time, device=x.device).unsqueeze(0) < length.unsqueeze(1)
    return x * valid.to(x.dtype).reshape(x.size(0), 1, time, 1)
)";

struct StemCase {
  const char* name;
  std::int64_t channels;
  std::vector<std::int64_t> inputShape;  // batch × channels × time × frequency
  std::vector<std::int64_t> lengths;     // valid rows of the first output per batch item
  int steps = 2;                         // depthwise and pointwise convolutions after the first
  bool masked = true;                    // each level's output masked from its length on
  bool biases = true;
  bool relu = true;
  std::int64_t firstInChannels = 1;
  bool pointwise = true;  // in the last step
  bool routes = true;
};

// The frozen module of `test`, written as the speech encoders' subsampling is (each length
// the last one halved); with `routed`, its graph is given to our pass first, which must take
// as many stems.
torch::jit::Module stemModule(const StemCase& test, std::optional<int> routed) {
  torch::manual_seed(5);
  torch::jit::Module module("Stem");
  const std::string c = std::to_string(test.channels);
  const auto bias = [&](const std::string& name) {
    if (!test.biases) return std::string("None");
    module.register_parameter(name + "_bias", torch::randn({test.channels}), false);
    return "self." + name + "_bias";
  };
  const auto level = [&](const std::string& convolved) {
    const std::string activated = test.relu ? "torch.relu(" + convolved + ")" : convolved;
    return "    y = " + (test.masked ? "self.keep_valid(" + activated + ", length)" : activated) + "\n";
  };
  module.register_parameter("first", torch::randn({test.channels, test.firstInChannels, 3, 3}), false);
  std::string body = level("torch.conv2d(x, self.first, " + bias("first") + ", [2, 2], [1, 1])");
  for (int step = 1; step <= test.steps; ++step) {
    const std::string depthwise = "depthwise" + std::to_string(step);
    const std::string pointwise = "pointwise" + std::to_string(step);
    module.register_parameter(depthwise, torch::randn({test.channels, 1, 3, 3}), false);
    module.register_parameter(pointwise, torch::randn({test.channels, test.channels, 1, 1}) / 4, false);
    body += "    length = torch.div(length - 1, 2, rounding_mode='floor') + 1\n";
    const std::string strided =
        "torch.conv2d(y, self." + depthwise + ", " + bias(depthwise) + ", [2, 2], [1, 1], [1, 1], " + c + ")";
    if (step == test.steps && !test.pointwise) {
      body += "    y = " + strided + "\n";
    } else {
      body += level("torch.conv2d(" + strided + ", self." + pointwise + ", " + bias(pointwise) + ")");
    }
  }
  module.define(std::string(kKeepValid) + "\ndef forward(self, x: Tensor, length: Tensor) -> Tensor:\n" +
                body + "    return y\n");
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze(module);
  if (routed) {
    EXPECT_EQ(useStridedConvStem(*frozen.get_method("forward").graph()), *routed) << test.name;
  }
  return frozen;
}

// The graph's numbers for windows long and short (a strip's rows and fewer, odd and even),
// valid lengths ending anywhere (in a strip, at its start, none valid, past the end), one to
// three steps, with and without masking and biases; the same bits on any thread count. Stems
// of other shapes stay as they are.
TEST(StridedConvStemTest, GivesTheGraphsNumbersStripByStrip) {
  const StemCase cases[] = {
      {"an encoder's 15 s window", 16, {1, 1, 1501, 128}, {751}},
      {"a batch with lengths ending inside a strip, at a strip's start and before any row",
       8,
       {4, 1, 203, 20},
       {37, 33, 0, 500}},
      {"one row", 4, {1, 1, 1, 7}, {1}},
      {"two rows, one masked", 4, {1, 1, 3, 6}, {1}},
      {"four rows, a batch of two", 4, {2, 1, 4, 5}, {2, 1}},
      {"strips and one row more", 4, {1, 1, 130, 9}, {65}},
      {"one step", 8, {1, 1, 97, 16}, {30}, 1},
      {"three steps", 8, {1, 1, 301, 40}, {100}, 3},
      {"no masking", 8, {1, 1, 97, 16}, {49}, 2, false},
      {"no biases", 8, {1, 1, 97, 16}, {20}, 2, true, false},
      {"no relu (not a stem)", 8, {1, 1, 40, 16}, {20}, 2, true, true, false, 1, true, false},
      {"two input channels (not a stem)", 8, {1, 2, 40, 16}, {20}, 2, true, true, true, 2, true, false},
      {"no pointwise convolution after the first step (not a stem)",
       8,
       {1, 1, 40, 16},
       {20},
       1,
       true,
       true,
       true,
       1,
       false,
       false},
  };
  const c10::InferenceMode inference;
  for (const StemCase& test : cases) {
    torch::jit::Module ours = stemModule(test, test.routes ? 1 : 0);
    torch::jit::Module theirs = stemModule(test, std::nullopt);
    const at::Tensor x = torch::randn(test.inputShape);
    const at::Tensor length = torch::tensor(test.lengths, at::kLong);
    const at::Tensor expected = onOperatorThreads(1, [&] { return theirs.forward({x, length}).toTensor(); });
    const at::Tensor alone = onOperatorThreads(1, [&] { return ours.forward({x, length}).toTensor(); });
    ASSERT_EQ(alone.sizes(), expected.sizes()) << test.name;
    EXPECT_TRUE(at::allclose(alone, expected, 1e-4, 1e-5)) << test.name;
    for (const int threads : {2, 4}) {
      EXPECT_TRUE(sameBits(onOperatorThreads(threads,
                                             [&] {
                                               return ours.forward({x, length}).toTensor();
                                             }),
                           alone))
          << test.name << " on " << threads << " threads";
    }
  }
}

// Inputs the strips do not take (one length for a batch of two, doubles) get the graph's own
// results or errors.
TEST(StridedConvStemTest, OtherInputsGetTheGraphsResultsOrErrors) {
  const StemCase stem{"stem", 4, {2, 1, 30, 8}, {15, 15}};
  const c10::InferenceMode inference;
  torch::jit::Module ours = stemModule(stem, 1);
  torch::jit::Module theirs = stemModule(stem, std::nullopt);
  const at::Tensor x = torch::randn({2, 1, 30, 8});
  const at::Tensor oneLength = torch::tensor({20}, at::kLong);
  EXPECT_TRUE(at::allclose(ours.forward({x, oneLength}).toTensor(), theirs.forward({x, oneLength}).toTensor(),
                           1e-4, 1e-5));
  EXPECT_ANY_THROW(ours.forward({x.to(at::kDouble), oneLength}));
}

}  // namespace
}  // namespace platform::detail
