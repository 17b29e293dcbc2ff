#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/ml/detail/FixedSplitElementwise.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::onOperatorThreads;
using testing_support::sameBits;

// The module of `source` frozen, its functions routed (`expected` of them).
torch::jit::Module routed(const std::string& source, int expected) {
  torch::jit::Module module("Elementwise");
  module.define(source);
  module.eval();
  torch::jit::Module frozen = torch::jit::freeze_module(module);
  const std::shared_ptr<torch::jit::Graph> graph = frozen.get_method("forward").graph();
  EXPECT_EQ(useFixedSplitElementwise(*graph), expected) << source;
  for (const torch::jit::Node* node : graph->nodes()) {
    const std::string kind = node->kind().toQualString();
    EXPECT_TRUE(kind != "aten::silu" && kind != "aten::sigmoid" && kind != "aten::tanh" &&
                kind != "aten::glu" && kind != "aten::log" && kind != "aten::gelu")
        << kind;
  }
  return frozen;
}

struct FunctionCase {
  const char* name;
  std::string body;  // of `forward(self, x)`
  std::function<at::Tensor(const at::Tensor&)> reference;
  std::vector<std::int64_t> shape;
  // On our own exponential: `reference` taken in double, to within a few float roundings
  // (their exact bounds are the kernels' own tests).
  bool ours = false;
};

// Each function gives the same bits on any thread count: the tensor library's own bits on
// one thread for those left to it (sizes that are no multiple of a vector put its own piece
// ends, on more threads, at elements its scalar function computes), and those of our kernels
// within their bound of the exact function.
TEST(FixedSplitElementwiseTest, EachFunctionGivesTheSameBitsOnAnyThreadCount) {
  const FunctionCase cases[] = {
      {"silu", "torch.silu(x)", [](const at::Tensor& x) { return at::silu(x); }, {5, 193, 1021}, true},
      {"sigmoid", "torch.sigmoid(x)", [](const at::Tensor& x) { return at::sigmoid(x); }, {3, 50001}, true},
      {"tanh", "torch.tanh(x)", [](const at::Tensor& x) { return at::tanh(x); }, {9, 70001}},
      {"log (of mel energies)",
       "torch.log(torch.abs(x) + 1e-6)",
       [](const at::Tensor& x) { return at::log(at::abs(x) + 1e-6); },
       {1, 128, 1501}},
      {"glu of odd rows",
       "torch.glu(x, -1)",
       [](const at::Tensor& x) { return at::glu(x, -1); },
       {1, 193, 2 * 517},
       true},
      {"glu of rows wider than a piece",
       "torch.glu(x, 1)",
       [](const at::Tensor& x) { return at::glu(x, 1); },
       {11, 2 * 9001},
       true},
      {"gelu of a decoder step", "torch.gelu(x)", [](const at::Tensor& x) { return at::gelu(x); }, {1, 2048}},
      {"gelu in its tanh form, odd rows",
       "torch.gelu(x, approximate='tanh')",
       [](const at::Tensor& x) { return at::gelu(x, "tanh"); },
       {3, 20001}},
      {"glu over another dimension (the library's)",
       "torch.glu(x, 0)",
       [](const at::Tensor& x) { return at::glu(x, 0); },
       {4, 3}},
  };
  torch::manual_seed(11);
  const c10::InferenceMode inference;
  for (const FunctionCase& test : cases) {
    torch::jit::Module module =
        routed("def forward(self, x: Tensor) -> Tensor:\n    return " + test.body + "\n", 1);
    const at::Tensor x = torch::randn(test.shape) * 4.0;
    const at::Tensor expected =
        onOperatorThreads(1, [&] { return test.ours ? module.forward({x}).toTensor() : test.reference(x); });
    if (test.ours) {
      const at::Tensor exact = test.reference(x.to(at::kDouble)).to(at::kFloat);
      EXPECT_TRUE(at::allclose(expected, exact, 5e-7, 1e-30))
          << test.name << ": " << (expected - exact).abs().max().item<float>();
    }
    for (const int threads : {1, 2, 3, 4}) {
      const at::Tensor y = onOperatorThreads(threads, [&] { return module.forward({x}).toTensor(); });
      EXPECT_TRUE(sameBits(y, expected)) << test.name << " on " << threads << " threads";
    }
  }
}

TEST(FixedSplitElementwiseTest, StridedAndEmptyInputsAndOtherTypes) {
  const c10::InferenceMode inference;
  torch::jit::Module module =
      routed("def forward(self, x: Tensor) -> Tensor:\n    return torch.silu(x)\n", 1);
  const at::Tensor wide = torch::randn({300, 401});
  // A transposed view is computed where it lies, and its result lies the same way.
  const at::Tensor transposed = wide.t();
  const at::Tensor expected = onOperatorThreads(1, [&] { return module.forward({wide}).toTensor().t(); });
  const at::Tensor y = onOperatorThreads(3, [&] { return module.forward({transposed}).toTensor(); });
  EXPECT_TRUE(sameBits(y, expected));
  EXPECT_EQ(y.strides(), transposed.strides());
  // Overlapping or gapped views are made dense first.
  const at::Tensor everyOther = wide.slice(1, 0, 401, 2);
  EXPECT_TRUE(
      sameBits(onOperatorThreads(2, [&] { return module.forward({everyOther}).toTensor(); }),
               onOperatorThreads(1, [&] { return module.forward({everyOther.contiguous()}).toTensor(); })));
  EXPECT_EQ(module.forward({torch::zeros({0, 5})}).toTensor().sizes(), (std::vector<std::int64_t>{0, 5}));
  const at::Tensor doubles = torch::randn({7}, at::kDouble);
  EXPECT_TRUE(sameBits(module.forward({doubles}).toTensor(), at::silu(doubles)));
}

}  // namespace
}  // namespace platform::detail
