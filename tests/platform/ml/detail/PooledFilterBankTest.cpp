#include <gtest/gtest.h>
#include <torch/csrc/jit/api/module.h>
#include <torch/script.h>

#include <optional>
#include <string>

#include "platform/ml/detail/PooledFilterBank.hpp"
#include "tests/support/ml/GraphNodes.hpp"

namespace platform::detail {
namespace {

using testing_support::nodesOfKind;

// A frozen module computing `body` of the samples `x`, with the filters `self.weight` and
// `self.bias`, then a leaky relu, as a segmentation model's first layer does. With `routed`,
// its graph is given to our pass, which must take `routed` banks.
torch::jit::Module bankModule(const at::Tensor& weight, const at::Tensor& bias, const std::string& body,
                              std::optional<int> routed) {
  torch::jit::Module module("Bank");
  module.register_parameter("weight", weight, false);
  module.register_parameter("bias", bias, false);
  module.define("def forward(self, x: Tensor) -> Tensor:\n    return torch.leaky_relu(" + body + ", 0.01)\n");
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze(module);
  if (routed) {
    torch::jit::Graph& graph = *frozen.get_method("forward").graph();
    EXPECT_EQ(usePooledFilterBank(graph), *routed) << body;
    if (*routed > 0) {
      EXPECT_EQ(nodesOfKind(graph, "aten::conv1d"), 0) << body;
      EXPECT_EQ(nodesOfKind(graph, "aten::abs"), 0) << body;
    }
  }
  return frozen;
}

struct GraphCase {
  const char* name;
  std::int64_t inputs;  // channels of the weight
  std::string body;
  bool routes;
};

// The pattern with every setting it takes is routed and gives the library's results; any
// setting it does not take, or an intermediate result something else reads, leaves the graph
// to the library.
TEST(PooledFilterBankTest, RoutesThePatternItTakesAndLeavesTheRest) {
  const std::string conv = "torch.abs(torch.conv1d(x, self.weight, ";
  const GraphCase cases[] = {
      {"a segmentation model's", 1, "torch.max_pool1d(" + conv + "None, [10])), [3], [3])", true},
      {"a bias, the pooling's stride left out", 1, "torch.max_pool1d(" + conv + "self.bias, [10])), [3])",
       true},
      {"stride 1, the last group pooled", 1,
       "torch.max_pool1d(" + conv + "self.bias)), [3], [3], [0], [1], True)", true},
      {"two channels", 2, "torch.max_pool1d(" + conv + "None, [10])), [3], [3])", false},
      {"padded", 1, "torch.max_pool1d(" + conv + "None, [10], [2])), [3], [3])", false},
      {"dilated", 1, "torch.max_pool1d(" + conv + "None, [10], [0], [2])), [3], [3])", false},
      {"pooled by twos", 1, "torch.max_pool1d(" + conv + "None, [10])), [2], [2])", false},
      {"overlapping pools", 1, "torch.max_pool1d(" + conv + "None, [10])), [3], [2])", false},
      {"a padded pooling", 1, "torch.max_pool1d(" + conv + "None, [10])), [3], [3], [1])", false},
      {"a bias computed at the call", 1,
       "torch.max_pool1d(" + conv + "self.bias * x[0, 0, 0], [10])), [3], [3])", false},
      {"a relu for the magnitude", 1,
       "torch.max_pool1d(torch.relu(torch.conv1d(x, self.weight, None, [10])), [3], [3])", false},
      {"the magnitudes read again", 1,
       "torch.max_pool1d(" + conv + "None, [10])), [3], [3]) + " + conv + "None, [10])).sum()", false},
  };
  torch::manual_seed(7);
  const c10::InferenceMode inference;
  for (const GraphCase& test : cases) {
    const at::Tensor weight = torch::randn({16, test.inputs, 25});
    const at::Tensor bias = torch::randn({16});
    torch::jit::Module ours = bankModule(weight, bias, test.body, test.routes ? 1 : 0);
    torch::jit::Module theirs = bankModule(weight, bias, test.body, std::nullopt);
    const at::Tensor x = torch::randn({2, test.inputs, 1000});
    const at::Tensor got = ours.forward({x}).toTensor();
    const at::Tensor expected = theirs.forward({x}).toTensor();
    ASSERT_EQ(got.sizes(), expected.sizes()) << test.name;
    EXPECT_TRUE(at::allclose(got, expected, 1e-4, 1e-5)) << test.name;
  }
}

// Samples the kernel does not take (double, one unbatched row, gaps, too few for three
// outputs) get the library's results or errors.
TEST(PooledFilterBankTest, OtherSamplesGetTheLibrarysResultsOrErrors) {
  const c10::InferenceMode inference;
  torch::manual_seed(9);
  const at::Tensor weight = torch::randn({8, 1, 5});
  const at::Tensor bias = torch::randn({8});
  const std::string body =
      "torch.max_pool1d(torch.abs(torch.conv1d(x, self.weight, self.bias, [2])), [3], [3])";
  torch::jit::Module ours = bankModule(weight, bias, body, 1);
  torch::jit::Module theirs = bankModule(weight, bias, body, std::nullopt);
  const at::Tensor gapped = torch::randn({2, 1, 200}).slice(2, 0, 200, 2);
  const at::Tensor unbatched = torch::randn({1, 60});
  const at::Tensor twoOutputs = torch::randn({3, 1, 7});
  const at::Tensor doubles = torch::randn({1, 1, 60}, at::kDouble);
  const at::Tensor tooShort = torch::randn({1, 1, 3});
  for (const at::Tensor& x : {gapped, unbatched, twoOutputs, doubles, tooShort}) {
    std::optional<at::Tensor> expected;
    try {
      expected = theirs.forward({x}).toTensor();
    } catch (const std::exception&) {
    }
    if (!expected) {
      EXPECT_ANY_THROW(ours.forward({x})) << x.sizes();
      continue;
    }
    const at::Tensor got = ours.forward({x}).toTensor();
    ASSERT_EQ(got.sizes(), expected->sizes()) << x.sizes();
    EXPECT_TRUE(at::allclose(got, *expected, 1e-4, 1e-5)) << x.sizes();
  }
}

}  // namespace
}  // namespace platform::detail
