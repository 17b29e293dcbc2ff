#include <ATen/Context.h>
#include <gtest/gtest.h>
#include <torch/csrc/jit/api/module.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/ml/detail/Int8LinearKernels.hpp"
#include "platform/ml/detail/RowScaledInt8Product.hpp"
#include "tests/support/ml/QuantizedLinear.hpp"

namespace platform::detail {
namespace {

constexpr std::int64_t kInputs = 96;
constexpr std::int64_t kOutputs = 80;

// A module computing `quantized.linear_dynamic(x, self.packed, <reduceRange>)`, as the
// model converter's int8 layers do.
torch::jit::Module dynamicLinearModule(const c10::IValue& packed, bool reduceRange) {
  torch::jit::Module module("DynamicLinear");
  module.register_attribute("packed", packed.type(), packed);
  testing_support::defineWithQuantizedOps(module, std::string(R"(
def forward(self, x: Tensor) -> Tensor:
    return quantized.linear_dynamic(x, self.packed, )") +
                                                      (reduceRange ? "True" : "False") + ")\n");
  module.eval();
  return module;
}

std::string operatorsOf(const torch::jit::Module& module) {
  std::string kinds;
  for (const torch::jit::Node* node : module.get_method("forward").graph()->nodes()) {
    kinds += std::string(node->kind().toQualString()) + " ";
  }
  return kinds;
}

// The module frozen, with its layer moved to our kernels (which must take it).
torch::jit::Module onOurKernels(const torch::jit::Module& module) {
  torch::jit::Module frozen = torch::jit::freeze_module(module);
  EXPECT_EQ(useInt8LinearKernels(*frozen.get_method("forward").graph()), 1);
  const std::string operators = operatorsOf(frozen);
  EXPECT_NE(operators.find("quedra::int8_linear"), std::string::npos) << operators;
  EXPECT_EQ(operators.find("quantized::linear_dynamic"), std::string::npos) << operators;
  return frozen;
}

void expectSameNumbers(const at::Tensor& ours, const at::Tensor& reference, const std::string& name) {
  ASSERT_EQ(ours.sizes(), reference.sizes()) << name;
  if (reference.numel() == 0) return;
  const double largest = reference.abs().max().item<double>();
  EXPECT_LE((ours - reference).abs().max().item<double>(), 1e-5 * (1.0 + largest)) << name;
}

// Weights whose rows lie a thousandfold apart in size: one scale for the whole matrix would
// leave the small rows a level or two, so a layer that read one scale where it has one per
// row would be far off.
at::Tensor weightsOfRowsApart(std::int64_t outputs, std::int64_t inputs) {
  return torch::randn({outputs, inputs}) * torch::logspace(-3, 0, outputs).unsqueeze(1);
}

c10::IValue packedLayer(const at::Tensor& weight, const at::Tensor& bias, bool scalePerOutput) {
  return scalePerOutput ? testing_support::packQuantizedLinearPerOutput(weight, bias)
                        : testing_support::packQuantizedLinear(weight, bias);
}

// The layer's int8 weights as floats (outputs × inputs) and its bias.
std::pair<at::Tensor, at::Tensor> unpacked(const c10::IValue& packed) {
  torch::jit::Stack stack{packed};
  c10::Dispatcher::singleton().findSchemaOrThrow("quantized::linear_unpack", "").callBoxed(&stack);
  return {stack.at(0).toTensor().dequantize(),
          stack.at(1).isTensor() ? stack.at(1).toTensor() : at::Tensor()};
}

// Within what rounding each input row to its own levels allows: half a level of the row
// times each output's weights in magnitude, from the product of the float input with the
// layer's weights (in double).
void expectWithinRowRounding(const at::Tensor& ours, const at::Tensor& x, const c10::IValue& packed,
                             const std::string& name) {
  const auto [weight, bias] = unpacked(packed);
  const at::Tensor rows = x.reshape({-1, x.size(-1)}).to(at::kDouble);
  at::Tensor exact = rows.matmul(weight.to(at::kDouble).t());
  if (bias.defined()) exact = exact + bias.to(at::kDouble);
  const double largest = largestRowLevel(x.size(-1));
  const at::Tensor halfLevel = rows.abs().amax(1, true) / largest / 2;
  const at::Tensor bound =
      halfLevel * weight.abs().sum(1).to(at::kDouble).unsqueeze(0) + 1e-5 * (1 + exact.abs());
  const at::Tensor error = (ours.reshape(exact.sizes()).to(at::kDouble) - exact).abs();
  EXPECT_TRUE((error <= bound).all().item<bool>())
      << name << ": worst error over its bound " << (error / bound).max().item<double>();
}

struct LayerCase {
  const char* name;
  std::vector<std::int64_t> shape;  // of the input, the last dimension kInputs
  bool bias;
  bool reduceRange;
  float offset;  // added to the standard normal input
  bool scalePerOutput = false;
};

// A few rows give the tensor library's numbers; more, where each row has its own range,
// are within that range's rounding of the float product.
TEST(Int8LinearKernelsTest, GiveTheTensorLibrarysNumbersOrEachRowsRoundingForEveryShapeAndRange) {
  const LayerCase cases[] = {
      {"one row", {1, kInputs}, true, true, 0.0f},
      {"a window of frames", {1, 37, kInputs}, true, true, 0.0f},
      // Past the few values quantized on the calling thread: the kernel library quantizes.
      {"a long window of frames", {2, 150, kInputs}, true, true, 0.0f},
      // The product fills its last block of rows up (a 15 s window's 188 frames).
      {"a last row block over half full", {1, 188, kInputs}, true, true, 0.0f},
      {"fewer rows than a block, over half of one", {28, kInputs}, false, true, 0.0f},
      {"full byte range", {5, kInputs}, true, false, 0.0f},
      {"no bias", {3, 4, kInputs}, false, true, 0.0f},
      {"positive input (zero point 0)", {6, kInputs}, true, true, 4.0f},
      {"negative input", {6, kInputs}, true, false, -4.0f},
      {"no rows", {0, kInputs}, true, true, 0.0f},
      // A scale for each output's weights: on our few-row kernel and on the library's.
      {"one row, a scale per output", {1, kInputs}, true, true, 0.0f, true},
      {"four rows, a scale per output, no bias", {4, kInputs}, false, true, 0.0f, true},
      {"a window, a scale per output", {1, 37, kInputs}, true, true, 0.0f, true},
      {"a filled last row block, a scale per output", {1, 188, kInputs}, true, false, 2.0f, true},
  };
  torch::manual_seed(7);
  for (const LayerCase& test : cases) {
    const at::Tensor weight =
        test.scalePerOutput ? weightsOfRowsApart(kOutputs, kInputs) : torch::randn({kOutputs, kInputs}) * 0.1;
    const at::Tensor bias = test.bias ? torch::randn({kOutputs}) : at::Tensor();
    torch::jit::Module module =
        dynamicLinearModule(packedLayer(weight, bias, test.scalePerOutput), test.reduceRange);
    const at::Tensor x = torch::randn(test.shape) + test.offset;
    const at::Tensor reference = module.forward({x}).toTensor();
    const at::Tensor ours = onOurKernels(module).forward({x}).toTensor();
    if (x.numel() / kInputs > 4 && int8LayersScaleEachRow(kInputs, kOutputs)) {
      ASSERT_EQ(ours.sizes(), reference.sizes()) << test.name;
      expectWithinRowRounding(ours, x, module.attr("packed"), test.name);
    } else {
      expectSameNumbers(ours, reference, test.name);
    }
  }
}

// A window whose frames lie far apart in size (a loud frame among quiet ones, a channel far
// above the rest): each frame keeps its own precision, where one range for the whole input
// in 7 bits left the quiet frames a level or two, ten times the error of their rounding.
TEST(Int8LinearKernelsTest, AnOutlyingFrameLeavesTheOtherFramesTheirPrecision) {
  if (!int8LayersScaleEachRow(kInputs, kOutputs))
    GTEST_SKIP() << "the tensor library's ranges on this processor";
  torch::manual_seed(17);
  const c10::IValue packed =
      packedLayer(weightsOfRowsApart(kOutputs, kInputs), torch::randn({kOutputs}), true);
  torch::jit::Module module = dynamicLinearModule(packed, true);
  at::Tensor x = torch::randn({1, 188, kInputs});
  x[0][5] *= 1000;
  x.select(2, 7).mul_(50);
  const at::Tensor ours = onOurKernels(module).forward({x}).toTensor();
  expectWithinRowRounding(ours, x, packed, "an outlying frame");
  // The quiet frames' results, beside the tensor library's.
  const auto [weight, bias] = unpacked(packed);
  const at::Tensor exact = at::linear(x, weight, bias);
  const auto quietError = [&](const at::Tensor& y) {
    const at::Tensor quiet = at::cat({y.narrow(1, 0, 5), y.narrow(1, 6, 182)}, 1) -
                             at::cat({exact.narrow(1, 0, 5), exact.narrow(1, 6, 182)}, 1);
    return quiet.norm().item<double>();
  };
  EXPECT_LT(10 * quietError(ours), quietError(module.forward({x}).toTensor()));
}

struct ResidualCase {
  const char* name;
  std::string sum;  // of `r` and `y`, the layer's result as the converter's layers give it
  std::function<at::Tensor(const at::Tensor& r, const at::Tensor& y)> reference;
  std::vector<std::int64_t> residualShape;
  bool fused;  // into one call of ours (which makes the sum separately when it must broadcast)
};

// A residual sum after a layer (`x + 0.5 * ff(x)`, `x + attention(x)`) is made in the
// product's last steps (or after it, when the product fills its last row block up): the
// very bits of the layer followed by the separate operations.
TEST(Int8LinearKernelsTest, ResidualSumsGiveTheBitsOfTheSeparateOperations) {
  const ResidualCase cases[] = {
      {"half the result added",
       "r + 0.5 * y",
       [](auto& r, auto& y) { return r + 0.5 * y; },
       {2, 37, kOutputs},
       true},
      {"result added after", "y + r", [](auto& r, auto& y) { return y + r; }, {2, 37, kOutputs}, true},
      {"plain sum", "r + y", [](auto& r, auto& y) { return r + y; }, {2, 37, kOutputs}, true},
      {"a residual broadcast over rows", "r + y", [](auto& r, auto& y) { return r + y; }, {kOutputs}, true},
      {"scaled by alpha (not ours)",
       "torch.add(r, y, alpha=2)",
       [](auto& r, auto& y) { return r + 2 * y; },
       {2, 37, kOutputs},
       false},
  };
  torch::manual_seed(13);
  const at::Tensor weight = weightsOfRowsApart(kOutputs, kInputs);
  const at::Tensor bias = torch::randn({kOutputs});
  for (const bool scalePerOutput : {false, true}) {
    const c10::IValue packed = packedLayer(weight, bias, scalePerOutput);
    torch::jit::Module plain = onOurKernels(dynamicLinearModule(packed, true));
    // 2 rows (our own kernel), 74, and 188 (a row block filled up)
    for (const std::int64_t frames : {1, 37, 94}) {
      const at::Tensor x = torch::randn({2, frames, kInputs});
      const at::Tensor y = plain.forward({x}).toTensor();
      for (const ResidualCase& test : cases) {
        SCOPED_TRACE(std::to_string(2 * frames) + (scalePerOutput ? " rows, a scale per output" : " rows"));
        torch::jit::Module module("ResidualLinear");
        module.register_attribute("packed", packed.type(), packed);
        testing_support::defineWithQuantizedOps(
            module,
            "def forward(self, x: Tensor, r: Tensor) -> Tensor:\n"
            "    y = quantized.linear_dynamic(x, self.packed, True).to(x.dtype)\n"
            "    return " +
                test.sum + "\n");
        module.eval();
        torch::jit::Module frozen = torch::jit::freeze_module(module);
        EXPECT_EQ(useInt8LinearKernels(*frozen.get_method("forward").graph()), 1) << test.name;
        const std::string operators = operatorsOf(frozen);
        EXPECT_EQ(operators.find("quedra::int8_linear_add") != std::string::npos, test.fused) << operators;
        EXPECT_EQ(operators.find("aten::add") == std::string::npos, test.fused) << operators;
        // The layer's conversion to its input's type converts nothing and goes, fused or not.
        EXPECT_EQ(operators.find("aten::to"), std::string::npos) << operators;
        std::vector<std::int64_t> residualShape = test.residualShape;
        if (residualShape.size() == 3) residualShape[1] = frames;
        const at::Tensor r = torch::randn(residualShape);
        const at::Tensor expected = test.reference(r, y);
        const at::Tensor ours = frozen.forward({x, r}).toTensor();
        ASSERT_EQ(ours.sizes(), expected.sizes()) << test.name;
        EXPECT_TRUE(at::equal(ours, expected)) << test.name;
      }
    }
  }
}

TEST(Int8LinearKernelsTest, AllZeroInputGivesTheBias) {
  const at::Tensor bias = torch::randn({kOutputs});
  torch::jit::Module module = dynamicLinearModule(
      testing_support::packQuantizedLinear(torch::randn({kOutputs, kInputs}), bias), true);
  const at::Tensor y = onOurKernels(module).forward({torch::zeros({2, kInputs})}).toTensor();
  expectSameNumbers(y, bias.expand({2, kOutputs}), "zeros");
}

// Where the kernels read the weights as they are stored, the layer holds them: the module
// they were loaded into, and its packed form of them, may go first.
TEST(Int8LinearKernelsTest, OutlivesTheModuleItsWeightsCameFrom) {
  const at::Tensor x = torch::randn({3, kInputs});
  at::Tensor reference;
  torch::jit::Module frozen;
  {
    torch::jit::Module module = dynamicLinearModule(
        testing_support::packQuantizedLinear(torch::randn({kOutputs, kInputs}), torch::randn({kOutputs})),
        true);
    reference = module.forward({x}).toTensor();
    frozen = onOurKernels(module);
  }
  // The freed blocks taken again and overwritten.
  const at::Tensor overwrite = torch::full({kOutputs, kInputs}, 99, torch::kChar);
  expectSameNumbers(frozen.forward({x}).toTensor(), reference, "after the module");
}

// An infinite input has no scale to quantize it by (its zero point would come from a NaN).
TEST(Int8LinearKernelsTest, InputWithANaNOrAnInfinityFails) {
  torch::jit::Module module = dynamicLinearModule(
      testing_support::packQuantizedLinear(torch::randn({kOutputs, kInputs}), torch::randn({kOutputs})),
      true);
  torch::jit::Module frozen = onOurKernels(module);
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()}) {
    for (const std::int64_t rows : {1, 300}) {  // quantized on the calling thread, and by the library
      at::Tensor x = torch::randn({rows, kInputs});
      x[rows - 1][kInputs - 1] = bad;
      EXPECT_ANY_THROW(frozen.forward({x})) << bad << ", " << rows << " rows";
    }
  }
}

TEST(Int8LinearKernelsTest, LeavesAsymmetricPerChannelWeightsToTheTensorLibrary) {
  const at::Tensor weight = torch::randn({kOutputs, kInputs});
  const at::Tensor scales = weight.abs().amax(1) / 127.0;
  const at::Tensor quantized =
      at::quantize_per_channel(weight, scales, torch::full({kOutputs}, 3, torch::kLong), 0, at::kQInt8);
  torch::jit::Stack stack{quantized, torch::randn({kOutputs})};
  // Only that engine packs weights with zero points.
  const at::QEngine engine = at::globalContext().qEngine();
  at::globalContext().setQEngine(at::QEngine::QNNPACK);
  c10::Dispatcher::singleton().findSchemaOrThrow("quantized::linear_prepack", "").callBoxed(&stack);
  at::globalContext().setQEngine(engine);
  torch::jit::Module module = dynamicLinearModule(stack[0], true);
  const at::Tensor x = torch::randn({4, kInputs});
  const at::Tensor reference = module.forward({x}).toTensor();

  torch::jit::Module frozen = torch::jit::freeze_module(module);
  EXPECT_EQ(useInt8LinearKernels(*frozen.get_method("forward").graph()), 0);
  expectSameNumbers(frozen.forward({x}).toTensor(), reference, "per channel");
}

// Two threads run one layer at once, with the same row counts, on kernels this thread
// built (as the live preview and the final transcription do): each must get what this
// thread got alone. Large enough for the kernels to need scratch memory. (Against the tensor
// library an input within float rounding of half a level can land one level away, which
// a layer this wide meets now and then.)
TEST(Int8LinearKernelsTest, CallsFromTwoThreadsAtOnceGetWhatTheyGetAlone) {
  constexpr std::int64_t inputs = 512;
  constexpr std::int64_t outputs = 1024;
  torch::jit::Module module = dynamicLinearModule(
      testing_support::packQuantizedLinear(torch::randn({outputs, inputs}), torch::randn({outputs})), true);
  torch::jit::Module frozen = onOurKernels(module);
  std::vector<at::Tensor> inputRows;
  std::vector<at::Tensor> alone;
  for (std::int64_t rows : {187, 94, 33}) {
    inputRows.push_back(torch::randn({rows, inputs}));
    alone.push_back(frozen.forward({inputRows.back()}).toTensor());
  }
  std::vector<std::vector<at::Tensor>> together(2);
  std::vector<std::thread> threads;
  for (std::size_t thread = 0; thread < 2; ++thread) {
    threads.emplace_back([&, thread] {
      for (int round = 0; round < 20; ++round) {
        for (const at::Tensor& x : inputRows) together[thread].push_back(frozen.forward({x}).toTensor());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t thread = 0; thread < 2; ++thread) {
    for (std::size_t call = 0; call < together[thread].size(); ++call) {
      expectSameNumbers(together[thread][call], alone[call % alone.size()],
                        "thread " + std::to_string(thread));
    }
  }
}

}  // namespace
}  // namespace platform::detail
