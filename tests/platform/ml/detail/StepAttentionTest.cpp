#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ml/detail/FewRowsMatmul.hpp"
#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "platform/ml/detail/SoftmaxKernels.hpp"
#include "platform/ml/detail/StepAttention.hpp"
#include "tests/support/ml/GraphNodes.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::nodesOfKind;
using testing_support::onOperatorThreads;
using testing_support::sameBits;

const char* const kCross =
    "def forward(self, q: Tensor, k: Tensor, v: Tensor, m: Tensor):\n"
    "    w = torch.softmax(torch.matmul(q, k.float()), dim=-1)\n"
    "    return torch.matmul(w, v.float()), w\n";
const char* const kMasked =
    "def forward(self, q: Tensor, k: Tensor, v: Tensor, m: Tensor):\n"
    "    w = torch.softmax(torch.matmul(q, k) + m, dim=-1)\n"
    "    return torch.matmul(w, v), w\n";

// Frozen modules of `source`, the products and softmax routed to ours as a model's are:
// `separate` as they were, `fused` with the attention routed too.
struct Modules {
  torch::jit::Module separate;
  torch::jit::Module fused;
};

Modules routed(const std::string& source, int expected) {
  torch::jit::Module module("Step");
  module.define(source);
  module.eval();
  Modules both{torch::jit::freeze_module(module), torch::jit::freeze_module(module)};
  for (torch::jit::Module* each : {&both.separate, &both.fused}) {
    torch::jit::Graph& graph = *each->get_method("forward").graph();
    useHalfOperandMatmul(graph);
    useFloatMatmulKernels(graph);
  }
  torch::jit::Graph& graph = *both.fused.get_method("forward").graph();
  EXPECT_EQ(useStepAttention(graph), expected) << source;
  EXPECT_EQ(nodesOfKind(graph, "quedra::step_attention"), expected) << source;
  if (expected > 0) {
    EXPECT_EQ(nodesOfKind(graph, "aten::softmax"), 0) << source;
  }
  for (torch::jit::Module* each : {&both.separate, &both.fused})
    useSoftmaxKernels(*each->get_method("forward").graph());
  return both;
}

// Only a softmax over the last dimension of a product (plus a mask, either way round) whose
// weights go to a second product, and are used elsewhere only after it, is routed.
TEST(StepAttentionTest, RoutesOnlyAttentionsWhoseWeightsAreReadyWhereTheyAreUsed) {
  struct RouteCase {
    const char* body;
    int routes;
  };
  const RouteCase cases[] = {
      {"    w = torch.softmax(torch.matmul(q, k.float()), dim=-1)\n"
       "    return torch.matmul(w, v.float())\n",
       1},
      {"    w = torch.softmax(m + torch.matmul(q, k), dim=-1)\n"
       "    return torch.matmul(w, v) + w.sum()\n",
       1},
      {"    a = torch.matmul(torch.softmax(torch.matmul(q, k), -1), v)\n"
       "    return torch.matmul(torch.softmax(torch.matmul(a, k) + m, -1), v)\n",
       2},
      // The weights used before the context.
      {"    w = torch.softmax(torch.matmul(q, k), dim=-1)\n"
       "    s = w.sum()\n"
       "    return torch.matmul(w, v) + s\n",
       0},
      // The scores used elsewhere, scaled, or a softmax over another dimension.
      {"    s = torch.matmul(q, k)\n"
       "    return torch.matmul(torch.softmax(s, -1), v) + s.sum()\n",
       0},
      {"    return torch.matmul(torch.softmax(torch.matmul(q, k) * 0.5, -1), v)\n", 0},
      {"    return torch.matmul(torch.softmax(torch.matmul(q, k), 1), v)\n", 0},
      // The context in a branch, the weights used after it.
      {"    w = torch.softmax(torch.matmul(q, k), dim=-1)\n"
       "    c = v\n"
       "    if bool(m.sum() > 0):\n"
       "        c = torch.matmul(w, v)\n"
       "    return c + w.sum()\n",
       0},
      // Weights by values the other way round.
      {"    return torch.matmul(v, torch.softmax(torch.matmul(q, k), -1))\n", 0},
  };
  for (const RouteCase& test : cases) {
    routed(std::string("def forward(self, q: Tensor, k: Tensor, v: Tensor, m: Tensor):\n") + test.body,
           test.routes);
  }
}

// The fused operator gives the separate operators' bits, context and weights alike, on one
// thread and on several: a step's cross-attention over float16 keys, its masked
// self-attention over float ones, a few queries with column tails, and operands the heads'
// kernels do not take (many rows, a broadcast batch), which take the separate operators.
TEST(StepAttentionTest, GivesTheSeparateOperatorsBits) {
  torch::manual_seed(12);
  const c10::InferenceMode inference;
  struct ShapeCase {
    const char* name;
    const char* source;
    std::function<std::vector<at::Tensor>()> operands;
  };
  const auto mask = [](std::int64_t columns, std::int64_t filled) {
    at::Tensor later = torch::zeros({1, columns});
    later.narrow(1, filled, columns - filled).fill_(-INFINITY);
    return later;
  };
  const ShapeCase cases[] = {
      {"cross-attention of a step", kCross,
       [] {
         return std::vector<at::Tensor>{torch::randn({8, 1, 64}), torch::randn({8, 64, 1500}).to(at::kHalf),
                                        torch::randn({8, 1500, 64}).to(at::kHalf), torch::zeros({1})};
       }},
      {"masked self-attention of a step", kMasked,
       [&] {
         return std::vector<at::Tensor>{torch::randn({8, 1, 64}), torch::randn({8, 64, 448}),
                                        torch::randn({8, 448, 64}), mask(448, 5)};
       }},
      {"a few queries, column tails", kMasked,
       [&] {
         return std::vector<at::Tensor>{torch::randn({2, 3, 3, 20}), torch::randn({2, 3, 20, 37}),
                                        torch::randn({2, 3, 37, 24}), mask(37, 30).reshape({37})};
       }},
      {"many queries", kCross,
       [] {
         return std::vector<at::Tensor>{torch::randn({4, 40, 16}), torch::randn({4, 16, 50}).to(at::kHalf),
                                        torch::randn({4, 50, 16}).to(at::kHalf), torch::zeros({1})};
       }},
      {"a broadcast batch", kMasked,
       [&] {
         return std::vector<at::Tensor>{torch::randn({1, 1, 8}), torch::randn({3, 8, 20}),
                                        torch::randn({3, 20, 8}), mask(20, 20)};
       }},
  };
  for (const ShapeCase& test : cases) {
    Modules modules = routed(test.source, 1);
    const std::vector<at::Tensor> operands = test.operands();
    const std::vector<c10::IValue> inputs(operands.begin(), operands.end());
    const auto separate = modules.separate.forward(inputs).toTuple();
    // The plain expression in double, as a check on both.
    const at::Tensor scores = at::matmul(operands[0].to(at::kDouble), operands[1].to(at::kDouble));
    const at::Tensor weights = at::softmax(test.source == kMasked ? scores + operands[3] : scores, -1);
    const at::Tensor context = at::matmul(weights, operands[2].to(at::kDouble));
    EXPECT_TRUE(at::allclose(separate->elements()[0].toTensor(), context.to(at::kFloat), 1e-4, 1e-4))
        << test.name;
    for (const int threads : {1, 4}) {
      const auto fused = onOperatorThreads(threads, [&] { return modules.fused.forward(inputs).toTuple(); });
      EXPECT_TRUE(sameBits(fused->elements()[0].toTensor(), separate->elements()[0].toTensor()))
          << test.name << " on " << threads << " threads: context";
      EXPECT_TRUE(sameBits(fused->elements()[1].toTensor(), separate->elements()[1].toTensor()))
          << test.name << " on " << threads << " threads: weights";
    }
  }
}

}  // namespace
}  // namespace platform::detail
