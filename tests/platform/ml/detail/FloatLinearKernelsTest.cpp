#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/ml/detail/FloatLinearKernels.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

constexpr std::int64_t kInputs = 48;
constexpr std::int64_t kOutputs = 40;

// A frozen module computing `torch.nn.functional.linear(x, self.weight, <bias>)`, with its
// layer moved to our kernels.
torch::jit::Module linearOnOurKernels(const at::Tensor& weight, const at::Tensor& bias) {
  torch::jit::Module module("Linear");
  module.register_parameter("weight", weight, false);
  module.register_parameter("bias", bias.defined() ? bias : torch::zeros({kOutputs}), false);
  module.define(std::string(R"(
def forward(self, x: Tensor) -> Tensor:
    return torch.linear(x, self.weight, )") +
                (bias.defined() ? "self.bias" : "None") + ")\n");
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze_module(module);
  EXPECT_EQ(useFloatLinearKernels(*frozen.get_method("forward").graph()), 1);
  for (const torch::jit::Node* node : frozen.get_method("forward").graph()->nodes()) {
    EXPECT_NE(node->kind(), c10::Symbol::fromQualString("aten::linear"));
  }
  return frozen;
}

struct InputCase {
  const char* name;
  std::function<at::Tensor()> input;
  bool bias;
};

TEST(FloatLinearKernelsTest, GiveTheTensorLibrarysNumbersForEveryInput) {
  torch::manual_seed(5);
  const InputCase cases[] = {
      {"a window of frames",
       [] {
         return torch::randn({1, 37, kInputs});
       },
       true},
      {"one row",
       [] {
         return torch::randn({1, kInputs});
       },
       true},
      {"no bias",
       [] {
         return torch::randn({3, 5, kInputs});
       },
       false},
      {"a transposed view",
       [] {
         return torch::randn({kInputs, 6}).t();
       },
       true},
      {"doubles (theirs)",
       [] {
         return torch::randn({4, kInputs}, torch::kDouble);
       },
       true},
      {"no rows (theirs)",
       [] {
         return torch::randn({0, kInputs});
       },
       true},
  };
  for (const InputCase& test : cases) {
    const at::Tensor weight = torch::randn({kOutputs, kInputs});
    const at::Tensor bias = test.bias ? torch::randn({kOutputs}) : at::Tensor();
    torch::jit::Module module = linearOnOurKernels(weight, bias);
    const at::Tensor x = test.input();
    const at::Tensor reference =
        at::linear(x, weight.to(x.scalar_type()),
                   bias.defined() ? c10::optional<at::Tensor>(bias.to(x.scalar_type())) : c10::nullopt);
    if (x.scalar_type() != at::kFloat) {
      EXPECT_THROW(module.forward({x}), std::exception) << test.name << ": mixed types fail as before";
      continue;
    }
    const at::Tensor ours = module.forward({x}).toTensor();
    ASSERT_EQ(ours.sizes(), reference.sizes()) << test.name;
    if (reference.numel() > 0) {
      EXPECT_TRUE(at::allclose(ours, reference, 1e-5, 1e-5)) << test.name;
    }
  }
}

// A decoder's logits read its token embeddings as their weights: the layer must leave them as
// they are for the lookup.
// A frozen module whose layer reads `weight` (and `bias`) while an embedding lookup reads
// the same weights, as a decoder's logits read its token embeddings, with its layer moved to
// our kernels.
torch::jit::Module tiedLayerOnOurKernels(const at::Tensor& weight, const at::Tensor& bias) {
  torch::jit::Module module("Tied");
  module.register_parameter("weight", weight.clone(), false);
  module.register_parameter("bias", bias.clone(), false);
  module.define(R"(
def forward(self, x: Tensor, token: Tensor) -> Tensor:
    return torch.linear(x, self.weight, self.bias) + torch.embedding(self.weight, token)[:, :1]
)");
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze_module(module);
  EXPECT_EQ(useFloatLinearKernels(*frozen.get_method("forward").graph()), 1);
  return frozen;
}

// A decoder's logits read its token embeddings as their weights: the layer must leave them as
// they are for the lookup.
TEST(FloatLinearKernelsTest, WeightsSharedWithAnotherOperatorStayAsTheyAre) {
  torch::manual_seed(6);
  const at::Tensor weight = torch::randn({kOutputs, kInputs});
  const at::Tensor bias = torch::randn({kOutputs});
  torch::jit::Module frozen = tiedLayerOnOurKernels(weight, bias);
  const at::Tensor x = torch::randn({5, kInputs});
  const at::Tensor token = torch::tensor({3, 1, 4, 1, 5});
  const at::Tensor expected = at::linear(x, weight, bias) + at::embedding(weight, token).narrow(1, 0, 1);
  EXPECT_TRUE(at::allclose(frozen.forward({x, token}).toTensor(), expected, 1e-5, 1e-5));
}

// Layers whose weights stay where they are (shared ones; every layer where the widest vectors
// are not 8 lanes) give the same bits on any thread count, for the shapes of speech models: a
// transcript must not depend on how many threads the machine's load left a call.
TEST(FloatLinearKernelsTest, LayersOnStoredWeightsGiveTheSameBitsOnAnyThreadCount) {
  torch::manual_seed(8);
  const c10::InferenceMode inference;
  struct Shape {
    std::int64_t rows, inputs, outputs;
  };
  const Shape shapes[] = {
      {97, 704, 176},    // a small encoder's feed-forward, down
      {61, 176, 704},    // ... and up
      {188, 640, 1025},  // a joint's output over a window's frames
      {5, 384, 5003},    // a decoder's logits for a few tokens
      {2, 1024, 640},    // two rows
  };
  for (const auto& [rows, inputs, outputs] : shapes) {
    const at::Tensor weight = torch::randn({outputs, inputs}) * 0.05;
    const at::Tensor bias = torch::randn({outputs});
    torch::jit::Module module = tiedLayerOnOurKernels(weight, bias);
    const at::Tensor x = torch::randn({rows, inputs});
    const at::Tensor token = torch::zeros({rows}, torch::kLong);
    const auto run = [&] { return module.forward({x, token}).toTensor(); };
    const at::Tensor alone = testing_support::onOperatorThreads(1, run);
    EXPECT_TRUE(at::allclose(alone, at::linear(x, weight, bias) + weight[0][0], 1e-4, 1e-4));
    for (const int threads : {2, 3, 4}) {
      const at::Tensor spread = testing_support::onOperatorThreads(threads, run);
      EXPECT_EQ(std::memcmp(alone.data_ptr(), spread.data_ptr(), alone.nbytes()), 0)
          << rows << " x " << inputs << " -> " << outputs << " on " << threads << " threads";
    }
  }
}

// A network written as matrix products: `torch.addmm(<addend>, x, self.matrix, beta=<beta>)`,
// the matrix inputs × outputs.
torch::jit::Module addedProduct(const at::Tensor& matrix, const at::Tensor& bias, const char* addend,
                                double beta) {
  torch::jit::Module module("AddedProduct");
  module.register_parameter("matrix", matrix, false);
  module.register_parameter("bias", bias, false);
  module.define(std::string("def forward(self, x: Tensor, addend: Tensor) -> Tensor:\n"
                            "    return torch.addmm(") +
                addend + ", x, self.matrix, beta=" + std::to_string(static_cast<int>(beta)) + ", alpha=1)\n");
  module.eval();
  return torch::jit::freeze_module(module);
}

struct AddedProductCase {
  const char* name;
  const char* addend;
  double beta;
  std::int64_t rows;
  std::vector<std::int64_t> addendShape;
  bool replaced;
};

TEST(FloatLinearKernelsTest, ProductsByConstantMatricesWithATermAddedGiveTheTensorLibrarysNumbers) {
  torch::manual_seed(8);
  const AddedProductCase cases[] = {
      {"a constant bias", "self.bias", 1, 37, {1}, true},
      {"one row added at run time (a recurrent step)", "addend", 1, 1, {1, kOutputs}, true},
      {"a vector added at run time", "addend", 1, 5, {kOutputs}, true},
      {"a term for every row (theirs)", "addend", 1, 6, {6, kOutputs}, true},
      {"a term broadcast along the rows (theirs)", "addend", 1, 6, {6, 1}, true},
      {"a factor other than 1 stays as written", "addend", 2, 3, {kOutputs}, false},
  };
  for (const AddedProductCase& test : cases) {
    const at::Tensor matrix = torch::randn({kInputs, kOutputs});
    const at::Tensor bias = torch::randn({kOutputs});
    torch::jit::Module module = addedProduct(matrix, bias, test.addend, test.beta);
    EXPECT_EQ(useFloatLinearKernels(*module.get_method("forward").graph()), test.replaced ? 1 : 0)
        << test.name;
    const at::Tensor x = torch::randn({test.rows, kInputs});
    const at::Tensor addend = torch::randn(test.addendShape);
    const bool constantBias = std::string(test.addend) == "self.bias";
    const at::Tensor reference = at::addmm(constantBias ? bias : addend, x, matrix, test.beta);
    const at::Tensor ours = module.forward({x, addend}).toTensor();
    ASSERT_EQ(ours.sizes(), reference.sizes()) << test.name;
    EXPECT_TRUE(at::allclose(ours, reference, 1e-5, 1e-5)) << test.name;
  }
}

TEST(FloatLinearKernelsTest, WeightsThatAreNotConstantsStayWithTheTensorLibrary) {
  torch::jit::Module module("Linear");
  module.define(R"(
def forward(self, x: Tensor, w: Tensor) -> Tensor:
    return torch.linear(x, w, None)
)");
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze_module(module);
  EXPECT_EQ(useFloatLinearKernels(*frozen.get_method("forward").graph()), 0);
  const at::Tensor x = torch::randn({3, kInputs});
  const at::Tensor w = torch::randn({kOutputs, kInputs});
  EXPECT_TRUE(at::allclose(frozen.forward({x, w}).toTensor(), at::linear(x, w), 1e-5, 1e-5));
}

}  // namespace
}  // namespace platform::detail
