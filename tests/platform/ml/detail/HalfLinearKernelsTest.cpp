#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <string>
#include <vector>

#include "platform/ml/detail/HalfLinearKernels.hpp"
#include "platform/ml/detail/HalfRowProduct.hpp"

namespace platform::detail {
namespace {

constexpr std::int64_t kWidth = 24;
constexpr std::int64_t kVocabulary = 37;

int nodesOfKind(const torch::jit::Graph& graph, const char* kind) {
  int count = 0;
  for (const torch::jit::Node* node : graph.nodes())
    count += node->kind() == c10::Symbol::fromQualString(kind);
  return count;
}

// The float matrices the graph still holds as constants.
int floatMatrixConstants(const torch::jit::Graph& graph) {
  int count = 0;
  for (const torch::jit::Node* node : graph.nodes()) {
    if (node->kind() != c10::prim::Constant || !node->output()->type()->cast<c10::TensorType>()) continue;
    const at::Tensor held = torch::jit::toIValue(node->output())->toTensor();
    count += held.scalar_type() == at::kFloat && held.dim() == 2;
  }
  return count;
}

struct ModuleCase {
  const char* name;
  const char* source;  // forward(self, x, token) over self.embedding [vocabulary × width], self.layer
                       // [width × width] and self.bias [width]
  int halfLayers;      // the layers moved to float16
  int floatMatricesLeft;
};

// A decoder step's shapes: the token's embedding row, a layer, the logits over the tied
// embeddings. Layers whose weights something else reads too keep float32, and so do the
// operators reading them.
TEST(HalfLinearKernelsTest, LayersGiveTheFloatResultsWithinHalfRoundingAndHoldNoFloatCopy) {
  if (!takesHalfRowProducts()) GTEST_SKIP() << "no float16 vectors on this processor";
  const ModuleCase cases[] = {
      {"a step with tied logits", R"(
def forward(self, x: Tensor, token: Tensor) -> Tensor:
    h = torch.embedding(self.embedding, token) + x
    h = torch.linear(h, self.layer, self.bias)
    return torch.linear(h, self.embedding, None)
)",
       2, 0},
      {"weights a product reads too", R"(
def forward(self, x: Tensor, token: Tensor) -> Tensor:
    h = torch.linear(x, self.layer, self.bias) + torch.matmul(x, self.layer)
    return torch.linear(h, self.embedding, None)
)",
       1, 1},
      {"embeddings looked up without tied logits", R"(
def forward(self, x: Tensor, token: Tensor) -> Tensor:
    h = torch.embedding(self.embedding, token) + x
    return torch.linear(h, self.layer, self.bias)
)",
       1, 1},
  };
  for (const ModuleCase& test : cases) {
    torch::manual_seed(21);
    torch::jit::Module module("Step");
    module.register_parameter("embedding", torch::randn({kVocabulary, kWidth}), false);
    module.register_parameter("layer", torch::randn({kWidth, kWidth}), false);
    module.register_parameter("bias", torch::randn({kWidth}), false);
    module.define(test.source);
    module.eval();
    torch::jit::Module frozen = torch::jit::freeze_module(module);
    torch::jit::Module reference = torch::jit::freeze_module(module);
    torch::jit::Graph& graph = *frozen.get_method("forward").graph();
    EXPECT_EQ(useHalfLinearKernels(graph), test.halfLayers) << test.name;
    EXPECT_EQ(nodesOfKind(graph, "quedra::half_linear"), test.halfLayers) << test.name;
    EXPECT_EQ(floatMatrixConstants(graph), test.floatMatricesLeft) << test.name;

    // One row as a step gives it, a few, and a window's frames (the float product's).
    for (const std::int64_t rows : {1, 3, 40}) {
      const std::string name = std::string(test.name) + ", " + std::to_string(rows) + " rows";
      const at::Tensor x = torch::randn({rows, kWidth});
      const at::Tensor token = torch::randint(kVocabulary, {rows});
      const at::Tensor expected = reference.forward({x, token}).toTensor();
      const at::Tensor ours = frozen.forward({x, token}).toTensor();
      ASSERT_EQ(ours.sizes(), expected.sizes()) << name;
      // Each weight within 2^-11 of itself; through two layers, a few times that of the values.
      const double scale = expected.abs().max().item<double>();
      EXPECT_LE((ours - expected).abs().max().item<double>(), 4e-3 * scale) << name;
      EXPECT_GT((ours - expected).abs().max().item<double>(), 0.0) << name << ": float16 weights were read";
    }
  }
}

// A lookup outside the vocabulary fails as the library's own does, rather than reading past
// the weights.
TEST(HalfLinearKernelsTest, LookupsOutsideTheVocabularyFail) {
  if (!takesHalfRowProducts()) GTEST_SKIP() << "no float16 vectors on this processor";
  torch::jit::Module module("Step");
  module.register_parameter("embedding", torch::randn({kVocabulary, kWidth}), false);
  module.define(R"(
def forward(self, token: Tensor) -> Tensor:
    return torch.linear(torch.embedding(self.embedding, token), self.embedding, None)
)");
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze_module(module);
  ASSERT_EQ(useHalfLinearKernels(*frozen.get_method("forward").graph()), 1);
  for (const std::int64_t index : {kVocabulary, std::int64_t{-1}}) {
    EXPECT_THROW(frozen.forward({torch::tensor({index})}), std::exception) << index;
  }
  EXPECT_EQ(frozen.forward({torch::tensor({std::int64_t{kVocabulary - 1}})}).toTensor().sizes(),
            (std::vector<std::int64_t>{1, kVocabulary}));
}

}  // namespace
}  // namespace platform::detail
