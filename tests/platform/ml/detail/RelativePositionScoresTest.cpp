#include <gtest/gtest.h>
#include <torch/script.h>

#include <string>

#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "platform/ml/detail/RelativePositionScores.hpp"
#include "platform/ml/detail/RelativeShiftAdd.hpp"
#include "tests/support/ml/FrozenModule.hpp"
#include "tests/support/ml/GraphNodes.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::nodesOfKind;
using testing_support::onOperatorThreads;
using testing_support::sameBits;

// A conformer attention's scores as the converter writes them: the queries with each bias by
// the keys and by the relative positions' projections, the latter shifted and added.
const char* const kScores = R"(
def forward(self, q: Tensor, k: Tensor, p: Tensor, u: Tensor, v: Tensor) -> Tensor:
    batch, heads, time = q.size(0), q.size(1), q.size(2)
    ac = torch.matmul(q + u, k.transpose(-2, -1))
    bd = torch.matmul(q + v, p.transpose(-2, -1))
    bd = torch.pad(bd, [1, 0])
    bd = bd.reshape(batch, heads, -1, time)[:, :, 1:].reshape(batch, heads, time, 2 * time - 1)
    return ac + bd[:, :, :, :time]
)";

// The module frozen with its products and shift on the separate operators, and again with
// them fused when `fused`.
torch::jit::Module routed(const std::string& source, bool fused, int expected = 1) {
  torch::jit::Module frozen = testing_support::frozenModule(source);
  torch::jit::Graph& graph = *frozen.get_method("forward").graph();
  useFloatMatmulKernels(graph);
  useRelativeShiftAdd(graph);
  if (fused) {
    EXPECT_EQ(useRelativePositionScores(graph), expected);
    if (expected > 0) {
      EXPECT_EQ(nodesOfKind(graph, "quedra::matmul"), 0);
      EXPECT_EQ(nodesOfKind(graph, "quedra::relative_shift_add"), 0);
    }
  }
  return frozen;
}

// The operands as an encoder's layer lays them out: queries and keys heads of one product's
// rows (frames × 3 × heads × dimensions), the positions' heads of theirs.
struct Operands {
  at::Tensor q, k, p, u, v;

  static Operands of(std::int64_t frames, std::int64_t heads, std::int64_t dimensions) {
    const at::Tensor qkv = torch::randn({1, frames, 3, heads, dimensions}).transpose(1, 3);
    const at::Tensor positions = torch::randn({1, 2 * frames - 1, heads, dimensions}).transpose(1, 2);
    return {qkv.select(2, 0), qkv.select(2, 1), positions, torch::randn({heads, 1, dimensions}),
            torch::randn({heads, 1, dimensions})};
  }

  at::Tensor through(torch::jit::Module& module) const { return module.forward({q, k, p, u, v}).toTensor(); }
};

// A window's heads, a frame's and a few: the separate operators' bits on any thread count,
// and the tensor library's numbers.
TEST(RelativePositionScoresTest, GivesTheSeparateOperatorsBitsOnAnyThreadCount) {
  torch::jit::Module separate = routed(kScores, false);
  torch::jit::Module fused = routed(kScores, true);
  torch::jit::Module library = testing_support::frozenModule(kScores);  // the tensor library's operators
  torch::manual_seed(7);
  const c10::InferenceMode inference;
  for (const auto& [frames, heads, dimensions] :
       {std::tuple{188, 8, 128}, std::tuple{1, 8, 128}, std::tuple{13, 3, 16}, std::tuple{40, 4, 64}}) {
    const Operands operands = Operands::of(frames, heads, dimensions);
    const at::Tensor expected = operands.through(separate);
    EXPECT_TRUE(at::allclose(expected, operands.through(library), 1e-4, 1e-4)) << frames << " frames";
    for (const int threads : {1, 2, 3, 4}) {
      const at::Tensor ours = onOperatorThreads(threads, [&] { return operands.through(fused); });
      EXPECT_TRUE(sameBits(ours, expected))
          << frames << " frames, " << heads << " heads, " << threads << " threads";
    }
  }
}

// Operands the heads' kernels do not read (dense heads, whose shift is not the one of their
// shapes, doubles) take the separate operators; steps that are not the shift fail as they did.
TEST(RelativePositionScoresTest, OtherOperandsTakeTheSeparateOperators) {
  torch::jit::Module separate = routed(kScores, false);
  torch::jit::Module fused = routed(kScores, true);
  torch::manual_seed(8);
  const c10::InferenceMode inference;
  {
    Operands dense = Operands::of(9, 2, 8);
    dense.q = dense.q.contiguous();
    dense.k = dense.k.contiguous();
    dense.p = dense.p.contiguous();
    EXPECT_TRUE(sameBits(dense.through(fused), dense.through(separate))) << "dense heads";
  }
  {
    Operands doubles = Operands::of(6, 2, 8);
    for (at::Tensor* x : {&doubles.q, &doubles.k, &doubles.p, &doubles.u, &doubles.v})
      *x = x->to(at::kDouble);
    EXPECT_TRUE(sameBits(doubles.through(fused), doubles.through(separate))) << "doubles";
  }
  {
    Operands wide = Operands::of(5, 2, 8);
    wide.p = torch::randn({1, 2, 10, 8});
    EXPECT_ANY_THROW(wide.through(separate));
    EXPECT_ANY_THROW(wide.through(fused)) << "positions of a width the shift does not meet";
  }
}

// Scores whose products are read elsewhere too stay as they are.
TEST(RelativePositionScoresTest, LeavesProductsReadElsewhereAlone) {
  routed(R"(
def forward(self, q: Tensor, k: Tensor, p: Tensor) -> Tensor:
    batch, heads, time = q.size(0), q.size(1), q.size(2)
    ac = torch.matmul(q, k.transpose(-2, -1))
    bd = torch.matmul(q, p.transpose(-2, -1))
    shifted = torch.pad(bd, [1, 0])
    shifted = shifted.reshape(batch, heads, -1, time)[:, :, 1:].reshape(batch, heads, time, 2 * time - 1)
    return ac + shifted[:, :, :, :time] + ac.sum()
)",
         true, 0);
}

}  // namespace
}  // namespace platform::detail
