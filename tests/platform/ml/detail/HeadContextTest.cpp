#include <gtest/gtest.h>
#include <torch/script.h>

#include <string>

#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "platform/ml/detail/HeadContext.hpp"
#include "tests/support/ml/FrozenModule.hpp"
#include "tests/support/ml/GraphNodes.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::nodesOfKind;
using testing_support::onOperatorThreads;
using testing_support::sameBits;

// An attention's context as the converter writes it: the weights by the values, the heads put
// side by side for the output layer.
const char* const kContext = R"(
def forward(self, w: Tensor, v: Tensor) -> Tensor:
    batch, heads, time = w.size(0), w.size(1), w.size(2)
    return torch.matmul(w, v).transpose(1, 2).reshape(batch, time, heads * v.size(3))
)";

// The module frozen with its product on our kernels, and with the context fused when `fused`.
torch::jit::Module routed(const std::string& source, bool fused, int expected = 1) {
  torch::jit::Module frozen = testing_support::frozenModule(source);
  torch::jit::Graph& graph = *frozen.get_method("forward").graph();
  useFloatMatmulKernels(graph);
  if (fused) {
    EXPECT_EQ(useHeadContext(graph), expected);
    if (expected > 0) EXPECT_EQ(nodesOfKind(graph, "quedra::matmul"), 0);
  }
  return frozen;
}

at::Tensor run(torch::jit::Module& module, const at::Tensor& w, const at::Tensor& v) {
  return module.forward({w, v}).toTensor();
}

// The values as a layer's product lays them out (frames × 3 × heads × dimensions), the
// weights of a softmax.
std::pair<at::Tensor, at::Tensor> operands(std::int64_t frames, std::int64_t heads, std::int64_t dimensions) {
  const at::Tensor qkv = torch::randn({1, frames, 3, heads, dimensions}).transpose(1, 3);
  return {torch::softmax(torch::randn({1, heads, frames, frames}), -1), qkv.select(2, 2)};
}

// A window's heads and a few frames': the separate operators' bits on any thread count.
TEST(HeadContextTest, GivesTheSeparateOperatorsBitsOnAnyThreadCount) {
  torch::jit::Module separate = routed(kContext, false);
  torch::jit::Module fused = routed(kContext, true);
  torch::manual_seed(9);
  const c10::InferenceMode inference;
  for (const auto& [frames, heads, dimensions] :
       {std::tuple{188, 8, 128}, std::tuple{13, 3, 16}, std::tuple{40, 4, 64}}) {
    const auto [w, v] = operands(frames, heads, dimensions);
    const at::Tensor expected = run(separate, w, v);
    EXPECT_TRUE(at::allclose(
        expected, at::matmul(w, v).transpose(1, 2).reshape({1, frames, heads * dimensions}), 1e-5, 1e-5))
        << frames << " frames";
    for (const int threads : {1, 2, 3, 4}) {
      const at::Tensor ours = onOperatorThreads(threads, [&] { return run(fused, w, v); });
      EXPECT_TRUE(sameBits(ours, expected)) << frames << " frames, " << threads << " threads";
    }
  }
}

// Values the heads' kernel does not read (dense ones too, and transposed ones), a batch of
// two, one frame: the separate operators' bits; other reshapes and products read elsewhere
// stay as they are.
TEST(HeadContextTest, OtherOperandsAndGraphsTakeTheSeparateOperators) {
  torch::jit::Module separate = routed(kContext, false);
  torch::jit::Module fused = routed(kContext, true);
  torch::manual_seed(10);
  const c10::InferenceMode inference;
  const at::Tensor w = torch::softmax(torch::randn({2, 3, 7, 7}), -1);
  for (const at::Tensor& v : {torch::randn({2, 3, 7, 8}), torch::randn({2, 3, 8, 7}).transpose(2, 3),
                              torch::randn({2, 7, 3, 8}).transpose(1, 2)}) {
    EXPECT_TRUE(sameBits(run(fused, w, v), run(separate, w, v))) << v.strides();
  }
  const auto [one, values] = operands(1, 4, 8);
  EXPECT_TRUE(sameBits(run(fused, one, values), run(separate, one, values))) << "one frame";

  torch::jit::Module flat = routed(R"(
def forward(self, w: Tensor, v: Tensor) -> Tensor:
    return torch.matmul(w, v).transpose(1, 2).reshape(w.size(0), -1)
)",
                                   true);
  torch::jit::Module flatSeparate = routed(R"(
def forward(self, w: Tensor, v: Tensor) -> Tensor:
    return torch.matmul(w, v).transpose(1, 2).reshape(w.size(0), -1)
)",
                                           false);
  const auto [window, heads] = operands(9, 2, 8);
  EXPECT_TRUE(sameBits(run(flat, window, heads), run(flatSeparate, window, heads))) << "another shape";
  routed(R"(
def forward(self, w: Tensor, v: Tensor) -> Tensor:
    c = torch.matmul(w, v)
    return c.transpose(1, 2).reshape(w.size(0), w.size(2), -1) + c.sum()
)",
         true, 0);
  routed(R"(
def forward(self, w: Tensor, v: Tensor) -> Tensor:
    return torch.matmul(w, v).transpose(0, 1).reshape(w.size(1), w.size(0), -1)
)",
         true, 0);
}

}  // namespace
}  // namespace platform::detail
