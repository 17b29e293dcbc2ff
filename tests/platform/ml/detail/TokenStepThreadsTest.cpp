#include <gtest/gtest.h>
#include <omp.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <cstring>
#include <string>

#include "platform/ml/detail/FloatLinearKernels.hpp"
#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "platform/ml/detail/TokenStepThreads.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::onOperatorThreads;

// A decoder step in small: the window's keys and values projected once into its state, then
// a masked self-attention and an unmasked one over them, and an output projection.
const char* const kStep = R"(
def forward(self, inputs: Dict[str, Tensor], window: Dict[str, Tensor]) -> Dict[str, Tensor]:
    ready = window["ready"]
    if int(ready[0]) == 0:
        window["keys"].copy_(torch.linear(inputs["audio"], self.key, None).reshape(4, 16, 40))
        ready.fill_(1)
    keys = window["keys"]
    values = keys.transpose(1, 2).contiguous()
    query = inputs["query"]
    masked = torch.softmax(torch.matmul(query, keys) + inputs["bias"], dim=-1)
    own = torch.matmul(masked, values)
    cross = torch.softmax(torch.matmul(query, keys), dim=-1)
    context = torch.matmul(cross, values) + own
    logits = torch.linear(context.transpose(0, 1).reshape(-1, 64), self.out, None)
    return {"logits": logits, "weights": cross}
)";

bool sameBits(const at::Tensor& a, const at::Tensor& b) {
  return a.sizes() == b.sizes() &&
         std::memcmp(a.contiguous().data_ptr(), b.contiguous().data_ptr(), a.nbytes()) == 0;
}

// `source` frozen with its products on our kernels, and then (with `step`) this pass.
torch::jit::Module frozen(const std::string& source, bool step, int expectedRouted = -1) {
  torch::jit::Module module("Step");
  torch::manual_seed(1);
  module.register_parameter("key", torch::randn({4 * 16 * 40, 24}) * 0.2, false);
  module.register_parameter("out", torch::randn({50, 64}), false);
  module.define(source);
  module.eval();
  torch::jit::Module result = torch::jit::freeze_module(module);
  torch::jit::Graph& graph = *result.get_method("forward").graph();
  useFloatLinearKernels(graph);
  useFloatMatmulKernels(graph);
  if (step) {
    const int routed = useTokenStepThreads(graph);
    if (expectedRouted >= 0) {
      EXPECT_EQ(routed, expectedRouted) << graph;
    }
  }
  return result;
}

struct StepRun {
  at::Tensor logits;
  at::Tensor weights;
};

StepRun runStep(torch::jit::Module& module, std::int64_t queries) {
  torch::manual_seed(2);
  c10::Dict<std::string, at::Tensor> inputs;
  inputs.insert("audio", torch::randn({1, 24}));
  inputs.insert("query", torch::randn({4, queries, 16}));
  at::Tensor bias = torch::zeros({1, 40});
  bias.narrow(1, 30, 10).fill_(-INFINITY);
  inputs.insert("bias", bias);
  c10::Dict<std::string, at::Tensor> window;
  window.insert("ready", torch::zeros({1}, torch::kInt));
  window.insert("keys", torch::zeros({4, 16, 40}));
  StepRun run;
  for (int call = 0; call < 2; ++call) {  // the first computes the state, the second reads it
    const c10::Dict<c10::IValue, c10::IValue> result = module.forward({inputs, window}).toGenericDict();
    run = {result.at("logits").toTensor(), result.at("weights").toTensor()};
  }
  return run;
}

// Both attentions take the single-query kernels; the step's numbers stay the tensor
// library's, the same bits on any thread count, and the calling thread keeps its count.
TEST(TokenStepThreadsTest, AStepAttendsOnOurKernelsWithTheSameBitsOnAnyThreadCount) {
  const c10::InferenceMode inference;
  torch::jit::Module before = frozen(kStep, false);
  torch::jit::Module after = frozen(kStep, true, 2);
  const StepRun expected = runStep(before, 1);
  const StepRun alone = onOperatorThreads(1, [&] { return runStep(after, 1); });
  EXPECT_TRUE(at::allclose(alone.logits, expected.logits, 1e-4, 1e-4));
  EXPECT_TRUE(at::allclose(alone.weights, expected.weights, 1e-5, 1e-6));
  for (const int threads : {2, 4}) {
    int countAfter = 0;
    const StepRun spread = onOperatorThreads(threads, [&] {
      StepRun run = runStep(after, 1);
      countAfter = omp_get_max_threads();
      return run;
    });
    EXPECT_EQ(countAfter, threads);
    EXPECT_TRUE(sameBits(spread.logits, alone.logits)) << threads << " threads";
    EXPECT_TRUE(sameBits(spread.weights, alone.weights)) << threads << " threads";
  }
}

// Queries of several rows (an encoder's block of them) take the operators the graph had,
// with their bits.
TEST(TokenStepThreadsTest, SeveralQueriesTakeTheOperatorsTheGraphHad) {
  const c10::InferenceMode inference;
  torch::jit::Module before = frozen(kStep, false);
  torch::jit::Module after = frozen(kStep, true, 2);
  const StepRun expected = runStep(before, 3);
  for (const int threads : {1, 4}) {
    const StepRun run = onOperatorThreads(threads, [&] { return runStep(after, 3); });
    EXPECT_TRUE(sameBits(run.logits, expected.logits)) << threads << " threads";
    EXPECT_TRUE(sameBits(run.weights, expected.weights)) << threads << " threads";
  }
}

// Graphs that are not a step keep their threads and operators: without a state (an
// encoder), or with one but attending only inside a loop (blocks of queries).
TEST(TokenStepThreadsTest, GraphsThatAreNotAStepAreLeftAlone) {
  const std::string withoutState = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Tensor:
    query = inputs["query"]
    keys = inputs["keys"]
    return torch.matmul(torch.softmax(torch.matmul(query, keys), dim=-1), keys.transpose(1, 2))
)";
  const std::string inLoop = R"(
def forward(self, inputs: Dict[str, Tensor], window: Dict[str, Tensor]) -> Tensor:
    keys = window["keys"]
    total = torch.zeros(1)
    for block in range(int(inputs["blocks"][0])):
        total = total + torch.matmul(torch.softmax(torch.matmul(inputs["query"], keys), dim=-1), keys.transpose(1, 2)).sum()
    return total
)";
  for (const std::string& source : {withoutState, inLoop}) {
    torch::jit::Module module = frozen(source, true, 0);
    for (const torch::jit::Node* node : module.get_method("forward").graph()->nodes()) {
      EXPECT_NE(node->kind().toQualString(), std::string("quedra::narrow_call_threads")) << source;
    }
  }
}

}  // namespace
}  // namespace platform::detail
