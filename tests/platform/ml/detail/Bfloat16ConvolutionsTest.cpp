#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/frozen_ops_to_mkldnn.h>
#include <torch/script.h>

#include <string>

#include "platform/ml/KernelPath.hpp"
#include "platform/ml/detail/Bfloat16Convolutions.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::sameBits;

// A small residual trunk of 3x3 convolutions (a strided block with its 1x1 shortcut), with
// `middle` between the block and a last convolution, pooled over time in float32.
torch::jit::Module trunk(const std::string& middle) {
  torch::manual_seed(5);
  torch::jit::Module module("Trunk");
  const auto weight = [&](const char* name, std::vector<std::int64_t> shape) {
    const double fanIn = static_cast<double>(shape[1] * shape[2] * shape[3]);
    module.register_parameter(name, torch::randn(shape) * std::sqrt(2.0 / fanIn), false);
    module.register_parameter(std::string(name) + "b", torch::randn({shape[0]}) * 0.1, false);
  };
  weight("stem", {8, 1, 3, 3});
  weight("w1", {16, 8, 3, 3});
  weight("w2", {16, 16, 3, 3});
  weight("wd", {16, 8, 1, 1});
  weight("last", {16, 16, 3, 3});
  module.define(R"(
def forward(self, x: Tensor) -> Tensor:
    x = torch.relu(torch.conv2d(x, self.stem, self.stemb, [1, 1], [1, 1]))
    y = torch.relu(torch.conv2d(x, self.w1, self.w1b, [2, 2], [1, 1]))
    y = torch.conv2d(y, self.w2, self.w2b, [1, 1], [1, 1])
    x = torch.relu(y + torch.conv2d(x, self.wd, self.wdb, [2, 2]))
)" + middle + R"(
    x = torch.relu(torch.conv2d(x, self.last, self.lastb, [1, 1], [1, 1]))
    return x.mean(dim=3)
)");
  module.eval();
  return module;
}

// Frozen and moved to the library's tensors as models are loaded; with `bfloat16`, given to
// our pass, whose answer is checked against `converts`.
torch::jit::Module loaded(const std::string& middle, bool bfloat16, bool converts) {
  torch::jit::Module frozen = torch::jit::freeze(trunk(middle));
  std::shared_ptr<torch::jit::Graph> graph = frozen.get_method("forward").graph();
  torch::jit::ConvertFrozenOpsToMKLDNN(graph);
  if (bfloat16) {
    EXPECT_EQ(useBfloat16Convolutions(*graph), converts) << middle;
  }
  return frozen;
}

// How many nodes of `graph` are calls of one of `kinds`.
int countOf(torch::jit::Graph& graph, std::initializer_list<const char*> kinds) {
  int count = 0;
  for (const torch::jit::Node* node : graph.nodes())
    for (const char* kind : kinds) count += node->kind() == c10::Symbol::fromQualString(kind) ? 1 : 0;
  return count;
}

// Converted, the trunk's result stays within bfloat16's precision of float32's (and is not
// float32's: the bfloat16 kernels ran), the convolutions doing the sums and relus after them
// but those that read a result another node reads too; with an operator the pass does not
// know in the trunk, or no convolution the library took, the graph keeps float32's bits.
TEST(Bfloat16ConvolutionsTest, ConvertsKnownTrunksAndLeavesOthersInFloat32) {
  // Models take the pass only here; elsewhere the library may have no bfloat16 kernels at all.
  if (!kernelPaths().bfloat16) GTEST_SKIP() << "no native bfloat16 on " << processorName();
  const struct {
    const char* name;
    std::string middle;
    bool converts;
    int sumsLeft = 0;
    int relusLeft = 0;
  } cases[] = {
      {"a residual trunk", "", true},
      {"an identity shortcut",
       "    x = torch.relu(x + torch.conv2d(x, self.last, self.lastb, [1, 1], [1, 1]))", true},
      // The inner sum's residual is read again: the convolution adds into a copy of it.
      {"a shortcut's input read again",
       "    x = torch.relu(x + torch.conv2d(x, self.last, self.lastb, [1, 1], [1, 1])) + x", true, 1},
      {"a sum read before its relu",
       "    y = x + torch.conv2d(x, self.last, self.lastb, [1, 1], [1, 1])\n    x = torch.relu(y) + y", true,
       1, 1},
      // A sum in place into v, which x names as well: left to the tensor library.
      {"a sum in place read by another name",
       "    v = torch.relu_(x)\n    v.add_(torch.conv2d(v, self.last, self.lastb, [1, 1], [1, 1]))\n"
       "    x = torch.relu(x) + v",
       true, 2, 2},
      {"a pooling", "    x = torch.max_pool2d(x, [2, 2])", false},
      {"a scaling", "    x = x * 0.5", false},
      {"a sigmoid", "    x = torch.sigmoid(x)", false},
  };
  const c10::InferenceMode inference;
  const at::Tensor x = torch::randn({1, 1, 20, 37});
  for (const auto& test : cases) {
    torch::jit::Module reference = loaded(test.middle, false, false);
    torch::jit::Module ours = loaded(test.middle, true, test.converts);
    const at::Tensor expected = reference.forward({x}).toTensor();
    const at::Tensor result = ours.forward({x}).toTensor();
    ASSERT_EQ(result.scalar_type(), at::kFloat) << test.name;
    ASSERT_EQ(result.sizes(), expected.sizes()) << test.name;
    if (!test.converts) {
      EXPECT_TRUE(sameBits(result, expected)) << test.name;
      continue;
    }
    EXPECT_FALSE(sameBits(result, expected)) << test.name;
    torch::jit::Graph& graph = *ours.get_method("forward").graph();
    EXPECT_EQ(countOf(graph, {"prim::mkldnn_convolution", "aten::to_mkldnn", "aten::to_dense"}), 0)
        << test.name;
    EXPECT_EQ(countOf(graph, {"aten::add", "aten::add_"}), test.sumsLeft) << test.name;
    EXPECT_EQ(countOf(graph, {"aten::relu", "aten::relu_"}), test.relusLeft) << test.name;
    const double scale = expected.abs().max().item<double>();
    EXPECT_LT((result - expected).abs().max().item<double>(), 0.03 * scale) << test.name;
    // The same bits again: the repacked weights were not changed by the first call.
    EXPECT_TRUE(sameBits(ours.forward({x}).toTensor(), result)) << test.name;
  }
}

TEST(Bfloat16ConvolutionsTest, AGraphWithoutTheLibrarysConvolutionsIsLeftAlone) {
  torch::jit::Module module("Conv1d");
  module.register_parameter("w", torch::randn({4, 4, 3}), false);
  module.define("def forward(self, x: Tensor) -> Tensor:\n    return torch.relu(torch.conv1d(x, self.w))\n");
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze(module);
  std::shared_ptr<torch::jit::Graph> graph = frozen.get_method("forward").graph();
  torch::jit::ConvertFrozenOpsToMKLDNN(graph);
  const std::string before = graph->toString();
  EXPECT_FALSE(useBfloat16Convolutions(*graph));
  EXPECT_EQ(graph->toString(), before);
}

}  // namespace
}  // namespace platform::detail
