#include <gtest/gtest.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <string>
#include <vector>

#include "platform/ml/detail/FloatLstmKernels.hpp"
#include "tests/support/ml/OperatorThreads.hpp"
#include "tests/support/ml/VectorWidths.hpp"

namespace platform::detail {
namespace {

using testing_support::onOperatorThreads;

struct LstmShape {
  const char* name;
  std::int64_t layers;
  bool bidirectional;
  bool batchFirst;
  bool biases;
  std::int64_t batch;
  std::int64_t steps;
  std::int64_t inputs;
  std::int64_t hidden;
};

std::string pythonBool(bool value) { return value ? "True" : "False"; }

// Random weights of an LSTM of `shape`, in the library's order (per layer and direction: input
// weights, recurrent weights, then the two biases).
std::vector<at::Tensor> weightsOf(const LstmShape& shape) {
  const std::int64_t directions = shape.bidirectional ? 2 : 1;
  std::vector<at::Tensor> params;
  for (std::int64_t layer = 0; layer < shape.layers; ++layer) {
    for (std::int64_t direction = 0; direction < directions; ++direction) {
      const std::int64_t inputs = layer == 0 ? shape.inputs : directions * shape.hidden;
      params.push_back(torch::randn({4 * shape.hidden, inputs}) * 0.3);
      params.push_back(torch::randn({4 * shape.hidden, shape.hidden}) * 0.3);
      if (shape.biases) {
        params.push_back(torch::randn({4 * shape.hidden}) * 0.3);
        params.push_back(torch::randn({4 * shape.hidden}) * 0.3);
      }
    }
  }
  return params;
}

// A frozen module returning an LSTM's output, last hidden and last cell states from `x` and
// the first states `h0`, `c0`; `train` as the call gives it.
torch::jit::Module lstmModule(const LstmShape& shape, const std::vector<at::Tensor>& params,
                              bool train = false) {
  torch::jit::Module module("Lstm");
  c10::List<at::Tensor> list;
  for (const at::Tensor& param : params) list.push_back(param);
  module.register_attribute("params", c10::ListType::ofTensors(), list);
  module.define(
      "def forward(self, x: Tensor, h0: Tensor, c0: Tensor) -> Tuple[Tensor, Tensor, Tensor]:\n"
      "    return torch.lstm(x, [h0, c0], self.params, " +
      pythonBool(shape.biases) + ", " + std::to_string(shape.layers) + ", 0.0, " + pythonBool(train) + ", " +
      pythonBool(shape.bidirectional) + ", " + pythonBool(shape.batchFirst) + ")\n");
  module.eval();
  return torch::jit::freeze_module(module);
}

bool callsTheLibrarysLstm(torch::jit::Module& module) {
  for (const torch::jit::Node* node : module.get_method("forward").graph()->nodes()) {
    if (node->kind() == c10::Symbol::fromQualString("aten::lstm")) return true;
  }
  return false;
}

struct LstmInputs {
  at::Tensor x;
  at::Tensor h0;
  at::Tensor c0;
};

LstmInputs inputsOf(const LstmShape& shape) {
  const std::int64_t states = shape.layers * (shape.bidirectional ? 2 : 1);
  const std::vector<std::int64_t> sizes =
      shape.batchFirst ? std::vector<std::int64_t>{shape.batch, shape.steps, shape.inputs}
                       : std::vector<std::int64_t>{shape.steps, shape.batch, shape.inputs};
  return {torch::randn(sizes), torch::randn({states, shape.batch, shape.hidden}) * 0.5,
          torch::randn({states, shape.batch, shape.hidden}) * 0.5};
}

using LstmResult = std::tuple<at::Tensor, at::Tensor, at::Tensor>;

// The output, last hidden and last cell states as one list.
std::vector<at::Tensor> partsOf(const LstmResult& result) {
  return {std::get<0>(result), std::get<1>(result), std::get<2>(result)};
}

// Each part of `ours` is within float rounding of the `exact` (double) result: no further
// from it than twice the library's own float result, plus two roundings of a state of 1.
// (The library's own errors grow with the steps and layers a state went through; ours did,
// in the cases here, from 0.6 to 1.7 times as much.)
void expectWithinRounding(const LstmResult& ours, const LstmResult& library, const LstmResult& exact,
                          const std::string& what) {
  const char* names[] = {"output", "last hidden states", "last cell states"};
  const std::vector<at::Tensor> o = partsOf(ours);
  const std::vector<at::Tensor> l = partsOf(library);
  const std::vector<at::Tensor> e = partsOf(exact);
  for (std::size_t i = 0; i < o.size(); ++i) {
    ASSERT_EQ(o[i].sizes(), e[i].sizes()) << what << ": " << names[i];
    const double libraryError = (l[i].to(at::kDouble) - e[i]).abs().max().item<double>();
    EXPECT_LE((o[i].to(at::kDouble) - e[i]).abs().max().item<double>(), 2 * libraryError + 2.4e-7)
        << what << ": " << names[i];
  }
}

LstmResult tupleOf(const c10::IValue& value) {
  const auto& elements = value.toTupleRef().elements();
  return {elements[0].toTensor(), elements[1].toTensor(), elements[2].toTensor()};
}

// Hidden sizes under, at and past a vector of 16 units, a last block of 16 lanes cut short past
// 8 units and last ones of 8 lanes cut short; batches of one row, of a whole pass of the wide
// kernel and past it; one or two directions, several layers, either layout, biases
// or none, and first states that are not zero. Every vector width and thread count gives the
// library's numbers to float rounding.
TEST(FloatLstmKernelsTest, GivesTheLibrarysNumbersForEveryShapeWidthAndThreadCount) {
  const LstmShape shapes[] = {
      {"the segmentation model's layout", 3, true, true, true, 7, 41, 12, 37},
      {"one row, one direction", 2, false, true, true, 1, 23, 9, 16},
      {"time first", 2, true, false, true, 13, 17, 5, 21},
      {"no biases", 1, true, true, false, 6, 19, 8, 5},
      {"a hidden size past a whole block", 1, false, false, true, 3, 11, 4, 35},
      {"a wide block cut short past 8 units", 1, true, true, true, 5, 9, 7, 29},
      {"one step", 2, true, true, true, 2, 1, 6, 18},
  };
  torch::manual_seed(17);
  const c10::InferenceMode inference;
  const std::vector<Lanes> widths = testing_support::runnableLanes();
  for (const LstmShape& shape : shapes) {
    const std::vector<at::Tensor> params = weightsOf(shape);
    torch::jit::Module module = lstmModule(shape, params);
    // One direction is left to the library in a graph; the kernels still compute it below.
    EXPECT_EQ(useFloatLstmKernels(*module.get_method("forward").graph()), shape.bidirectional ? 1 : 0)
        << shape.name;
    EXPECT_EQ(callsTheLibrarysLstm(module), !shape.bidirectional) << shape.name;
    const LstmInputs in = inputsOf(shape);
    // The library's rounding, which the bound follows, depends on how many threads share its
    // products: it is taken on the application's four, whatever the process was left with.
    const LstmResult library = onOperatorThreads(4, [&] {
      return at::lstm(in.x, {in.h0, in.c0}, params, shape.biases, shape.layers, 0.0, false,
                      shape.bidirectional, shape.batchFirst);
    });
    std::vector<at::Tensor> exactParams;
    for (const at::Tensor& param : params) exactParams.push_back(param.to(at::kDouble));
    const LstmResult exact =
        at::lstm(in.x.to(at::kDouble), {in.h0.to(at::kDouble), in.c0.to(at::kDouble)}, exactParams,
                 shape.biases, shape.layers, 0.0, false, shape.bidirectional, shape.batchFirst);
    for (const int threads : {1, 3, 4}) {
      const auto ours = onOperatorThreads(threads, [&] {
        return tupleOf(module.forward({in.x, in.h0, in.c0}));
      });
      expectWithinRounding(ours, library, exact,
                           std::string(shape.name) + " on " + std::to_string(threads) + " threads");
    }
    for (const Lanes lanes : widths) {
      expectWithinRounding(floatLstm(in.x, {in.h0, in.c0}, params, shape.biases, shape.layers,
                                     shape.bidirectional, shape.batchFirst, lanes),
                           library, exact,
                           std::string(shape.name) + " in lanes " + std::to_string(static_cast<int>(lanes)));
    }
  }
}

// An LSTM that trains keeps the library's (it would drop out between layers), and so does
// one whose weights are not constants.
TEST(FloatLstmKernelsTest, LeavesWhatItDoesNotComputeToTheLibrary) {
  const LstmShape shape{"small", 2, true, true, true, 2, 5, 3, 4};
  torch::manual_seed(3);
  const c10::InferenceMode inference;
  const std::vector<at::Tensor> params = weightsOf(shape);

  torch::jit::Module training = lstmModule(shape, params, true);
  EXPECT_EQ(useFloatLstmKernels(*training.get_method("forward").graph()), 0);
  EXPECT_TRUE(callsTheLibrarysLstm(training));

  torch::jit::Module given("Lstm");
  given.define(
      "def forward(self, x: Tensor, h0: Tensor, c0: Tensor, params: List[Tensor]) -> Tuple[Tensor, Tensor, "
      "Tensor]:\n"
      "    return torch.lstm(x, [h0, c0], params, True, 2, 0.0, False, True, True)\n");
  given.eval();
  torch::jit::Module frozen = torch::jit::freeze_module(given);
  EXPECT_EQ(useFloatLstmKernels(*frozen.get_method("forward").graph()), 0);
  EXPECT_TRUE(callsTheLibrarysLstm(frozen));
}

// Weights with projections are not ours, and give the library's result. First states that do
// not fit the input are refused at the call, as the library refuses them, rather than read
// past their end.
TEST(FloatLstmKernelsTest, ProjectionsAndStatesThatDoNotFitGoToTheLibrary) {
  const c10::InferenceMode inference;
  torch::manual_seed(9);
  const std::int64_t hidden = 6;
  const std::int64_t projected = 3;
  const std::vector<at::Tensor> projections{torch::randn({4 * hidden, 5}),
                                            torch::randn({4 * hidden, projected}), torch::randn({4 * hidden}),
                                            torch::randn({4 * hidden}), torch::randn({projected, hidden})};
  const at::Tensor x = torch::randn({2, 7, 5});
  const at::Tensor h0 = torch::zeros({1, 2, projected});
  const at::Tensor c0 = torch::zeros({1, 2, hidden});
  const auto ours = floatLstm(x, {h0, c0}, projections, true, 1, false, true);
  const auto library = at::lstm(x, {h0, c0}, projections, true, 1, 0.0, false, false, true);
  EXPECT_TRUE(testing_support::sameBits(std::get<0>(ours), std::get<0>(library)));

  const LstmShape shape{"small", 2, true, true, true, 3, 9, 4, 5};
  torch::jit::Module module = lstmModule(shape, weightsOf(shape));
  ASSERT_EQ(useFloatLstmKernels(*module.get_method("forward").graph()), 1);
  const LstmInputs in = inputsOf(shape);
  const at::Tensor fewer = in.h0.narrow(1, 0, 2);
  const at::Tensor narrower = in.c0.narrow(2, 0, 4);
  EXPECT_ANY_THROW(module.forward({in.x, fewer, fewer}));
  EXPECT_ANY_THROW(module.forward({in.x, in.h0, narrower}));
}

}  // namespace
}  // namespace platform::detail
