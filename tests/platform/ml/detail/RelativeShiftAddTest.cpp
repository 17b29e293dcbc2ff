#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <string>

#include "platform/ml/detail/RelativeShiftAdd.hpp"
#include "tests/support/ml/GraphNodes.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

using testing_support::nodesOfKind;
using testing_support::onOperatorThreads;
using testing_support::sameBits;

// A conformer attention's sum of content and shifted position scores, as the converter writes
// it, with the second reading's shape and the kept columns as given.
std::string shiftSource(const std::string& secondShape, const std::string& kept) {
  return "def forward(self, ac: Tensor, bd: Tensor) -> Tensor:\n"
         "    batch, heads, time = bd.size(0), bd.size(1), bd.size(2)\n"
         "    bd = torch.pad(bd, [1, 0])\n"
         "    bd = bd.reshape(batch, heads, -1, time)[:, :, 1:].reshape(" +
         secondShape +
         ")\n"
         "    return ac + bd[:, :, :, :" +
         kept + "]\n";
}

struct Routed {
  torch::jit::Module original;
  torch::jit::Module routed;
};

Routed routed(const std::string& source, int expected) {
  torch::jit::Module module("Attention");
  module.define(source);
  module.eval();
  Routed both{torch::jit::freeze_module(module), torch::jit::freeze_module(module)};
  torch::jit::Graph& graph = *both.routed.get_method("forward").graph();
  EXPECT_EQ(useRelativeShiftAdd(graph), expected) << source;
  if (expected > 0) {
    EXPECT_EQ(nodesOfKind(graph, "aten::pad"), 0);
    EXPECT_EQ(nodesOfKind(graph, "aten::reshape"), 0);
  }
  return both;
}

at::Tensor run(torch::jit::Module& module, const at::Tensor& ac, const at::Tensor& bd) {
  return module.forward({ac, bd}).toTensor();
}

// The shift of a window's frames, of one frame and of a few, gives the graph's own bits on
// any thread count.
TEST(RelativeShiftAddTest, GivesTheGraphsBitsForEveryWindow) {
  Routed modules = routed(shiftSource("batch, heads, time, 2 * time - 1", "time"), 1);
  torch::manual_seed(5);
  const c10::InferenceMode inference;
  for (const std::int64_t frames : {1, 2, 7, 188}) {
    const at::Tensor ac = torch::randn({1, 8, frames, frames});
    const at::Tensor bd = torch::randn({1, 8, frames, 2 * frames - 1});
    const at::Tensor expected = run(modules.original, ac, bd);
    for (const int threads : {1, 3}) {
      const at::Tensor ours = onOperatorThreads(threads, [&] { return run(modules.routed, ac, bd); });
      EXPECT_TRUE(sameBits(ours, expected)) << frames << " frames, " << threads << " threads";
    }
  }
}

// Steps of the same kind that are not the shift for the tensors at hand take the graph's own
// way: another second shape, other kept columns, position scores of another width.
TEST(RelativeShiftAddTest, OtherReadingsTakeTheGraphsOwnSteps) {
  torch::manual_seed(6);
  const c10::InferenceMode inference;
  {
    Routed modules = routed(shiftSource("batch, heads, 2 * time - 1, time", "time"), 1);
    const at::Tensor ac = torch::randn({2, 3, 9, 5});
    const at::Tensor bd = torch::randn({2, 3, 5, 9});
    EXPECT_TRUE(sameBits(run(modules.routed, ac, bd), run(modules.original, ac, bd)))
        << "rows read the other way";
  }
  {
    Routed modules = routed(shiftSource("batch, heads, time, 2 * time - 1", "time - 1"), 1);
    const at::Tensor ac = torch::randn({1, 2, 6, 5});
    const at::Tensor bd = torch::randn({1, 2, 6, 11});
    EXPECT_TRUE(sameBits(run(modules.routed, ac, bd), run(modules.original, ac, bd))) << "fewer columns kept";
  }
  {
    Routed modules = routed(shiftSource("batch, heads, time, 2 * time - 1", "time"), 1);
    const at::Tensor ac = torch::randn({1, 2, 4, 4});
    const at::Tensor bd = torch::randn({1, 2, 4, 8});
    EXPECT_ANY_THROW(run(modules.original, ac, bd));
    EXPECT_ANY_THROW(run(modules.routed, ac, bd)) << "a width the shapes do not meet fails as before";
  }
}

// Padding of another amount, or a drop from another dimension, is left as it is.
TEST(RelativeShiftAddTest, LeavesOtherPaddingAlone) {
  routed(
      "def forward(self, ac: Tensor, bd: Tensor) -> Tensor:\n"
      "    batch, heads, time = bd.size(0), bd.size(1), bd.size(2)\n"
      "    bd = torch.pad(bd, [2, 0])\n"
      "    bd = bd.reshape(batch, heads, -1, time)[:, :, 1:].reshape(batch, heads, time, 2 * time)\n"
      "    return ac + bd[:, :, :, :time]\n",
      0);
  routed(
      "def forward(self, ac: Tensor, bd: Tensor) -> Tensor:\n"
      "    batch, heads, time = bd.size(0), bd.size(1), bd.size(2)\n"
      "    bd = torch.pad(bd, [1, 0])\n"
      "    bd = bd.reshape(batch, heads, -1, time)[:, 1:].reshape(batch, heads, time, 2 * time - 1)\n"
      "    return ac + bd[:, :, :, :time]\n",
      0);
}

}  // namespace
}  // namespace platform::detail
