#include "platform/ml/detail/FloatLstmKernels.hpp"

#include <ATen/Parallel.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/custom_class.h>
#include <torch/library.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/LstmStepKernels.hpp"

namespace platform::detail {
namespace {

// Batch rows one thread runs through the steps at a time: one pass of the wide step kernel.
// A row costs the same in pieces of 4, 8 or 16 rows (each pass reads the weights anew from
// the second-level cache, which keeps up), so the pieces are as small as that allows: the
// segmentation model's 32 rows make 16 runs of a layer for 4 threads to share, and a thread
// that loses its core holds up the layer by about one short run rather than its whole share.
constexpr std::int64_t kRowsPerPiece = 4;

// One direction of one layer over rows [first, end) of the batch, every step.
struct DirectionRun {
  const float* input;  // the layer's input, `inputWidth` floats per frame
  std::int64_t inputWidth;
  const float* weights;  // packed: the input weights, then the recurrent ones
  const float* bias;
  float* output;  // the layer's output, `outputWidth` floats per frame
  std::int64_t outputWidth;
  std::int64_t outputOffset;  // of this direction's half
  const float* h0;            // batch × hidden
  const float* c0;
  float* hN;
  float* cN;
  std::int64_t hidden;
  std::int64_t batch;
  std::int64_t steps;
  bool batchFirst;
  bool reverse;

  std::int64_t frame(std::int64_t row, std::int64_t step) const {
    return batchFirst ? row * steps + step : step * batch + row;
  }

  void run(std::int64_t first, std::int64_t end, Lanes lanes) const {
    const std::int64_t rows = end - first;
    const std::int64_t padded = lstmBlocks(hidden, lanes) * lstmUnits(lanes);
    std::vector<float> cells(rows * padded);
    for (std::int64_t r = 0; r < rows; ++r)
      std::copy(c0 + (first + r) * hidden, c0 + (first + r + 1) * hidden, cells.begin() + r * padded);
    // A step reads each row's hidden state where the step before wrote it, in the output.
    std::vector<const float*> inputs(rows);
    std::vector<const float*> states(rows);
    std::vector<float*> outputs(rows);
    for (std::int64_t r = 0; r < rows; ++r) states[r] = h0 + (first + r) * hidden;
    for (std::int64_t s = 0; s < steps; ++s) {
      const std::int64_t step = reverse ? steps - 1 - s : s;
      for (std::int64_t r = 0; r < rows; ++r) {
        const std::int64_t at = frame(first + r, step);
        inputs[r] = input + at * inputWidth;
        outputs[r] = output + at * outputWidth + outputOffset;
      }
      lstmStep({inputs.data(), states.data(), outputs.data(), cells.data(), weights, bias, inputWidth, hidden,
                rows},
               lanes);
      std::copy(outputs.begin(), outputs.end(), states.begin());
    }
    for (std::int64_t r = 0; r < rows; ++r) {
      std::copy(states[r], states[r] + hidden, hN + (first + r) * hidden);
      std::copy(cells.begin() + r * padded, cells.begin() + r * padded + hidden, cN + (first + r) * hidden);
    }
  }
};

// `weights` (4 · hidden × values, gates in the library's order) in the blocks of `lanes`: for
// each block, a row of its four gates' columns per value, times the gates' scales; units past
// the hidden size zero.
at::Tensor packed(const at::Tensor& weights, std::int64_t hidden, Lanes lanes) {
  const std::int64_t values = weights.size(1);
  const std::int64_t units = lstmUnits(lanes);
  const std::int64_t blocks = lstmBlocks(hidden, lanes);
  const at::Tensor scales =
      at::tensor(at::ArrayRef<float>(kLstmGateScales), weights.options()).view({1, 4, 1});
  const at::Tensor padded =
      at::constant_pad_nd(weights.t().reshape({values, 4, hidden}) * scales, {0, blocks * units - hidden});
  return padded.reshape({values, 4, blocks, units}).permute({2, 0, 1, 3}).contiguous();
}

// The weights as the library takes them (4 · hidden × values), from the blocks' form.
at::Tensor unpacked(const at::Tensor& weights, std::int64_t hidden) {
  const std::int64_t blocks = weights.size(0);
  const std::int64_t values = weights.size(1);
  const at::Tensor scales =
      at::tensor(at::ArrayRef<float>(kLstmGateScales), weights.options()).view({4, 1, 1, 1});
  return (weights.permute({2, 0, 3, 1}) / scales)
      .reshape({4, blocks * weights.size(3), values})
      .narrow(1, 0, hidden)
      .reshape({4 * hidden, values});
}

bool isFloatTensor(const at::Tensor& tensor) {
  return tensor.defined() && tensor.scalar_type() == at::kFloat && tensor.layout() == at::kStrided &&
         !tensor.requires_grad();
}

// One layer's weights for one direction, packed.
struct LstmDirection {
  at::Tensor weights;  // blocks × (inputs + hidden) × 64: the input weights, then the recurrent ones
  at::Tensor bias;     // both biases added (zeros without), blocks × 1 × 64
  std::int64_t inputs;
};

// An LSTM's layers in our form for the kernels of one vector width (which the weights as given
// are dropped for: the packed copy would double the model's memory otherwise).
class FloatLstm : public torch::CustomClassHolder {
 public:
  // The LSTM of these parameters in `lanes`; none when they are not those of float layers
  // without projections.
  static c10::intrusive_ptr<FloatLstm> from(const std::vector<at::Tensor>& params, bool hasBiases,
                                            std::int64_t layers, bool bidirectional, bool batchFirst,
                                            Lanes lanes) {
    const std::int64_t directions = bidirectional ? 2 : 1;
    const std::int64_t perDirection = hasBiases ? 4 : 2;
    if (layers < 1 || static_cast<std::int64_t>(params.size()) != layers * directions * perDirection)
      return {};
    for (const at::Tensor& param : params) {
      if (!isFloatTensor(param)) return {};
    }
    const at::Tensor& firstRecurrent = params[1];
    if (firstRecurrent.dim() != 2 || firstRecurrent.size(1) < 1) return {};
    const std::int64_t hidden = firstRecurrent.size(1);
    const std::int64_t inputs = params[0].dim() == 2 ? params[0].size(1) : 0;
    if (inputs < 1) return {};
    for (std::int64_t layer = 0; layer < layers; ++layer) {
      for (std::int64_t direction = 0; direction < directions; ++direction) {
        const at::Tensor* p = params.data() + (layer * directions + direction) * perDirection;
        const std::int64_t layerInputs = layer == 0 ? inputs : directions * hidden;
        if (p[0].sizes() != at::IntArrayRef{4 * hidden, layerInputs} ||
            p[1].sizes() != at::IntArrayRef{4 * hidden, hidden}) {
          return {};
        }
        if (hasBiases &&
            (p[2].sizes() != at::IntArrayRef{4 * hidden} || p[3].sizes() != at::IntArrayRef{4 * hidden})) {
          return {};
        }
      }
    }
    return c10::make_intrusive<FloatLstm>(params, hasBiases, layers, bidirectional, batchFirst, hidden,
                                          inputs, lanes);
  }

  FloatLstm(const std::vector<at::Tensor>& params, bool hasBiases, std::int64_t layers, bool bidirectional,
            bool batchFirst, std::int64_t hidden, std::int64_t inputs, Lanes lanes)
      : layers_(layers),
        bidirectional_(bidirectional),
        batchFirst_(batchFirst),
        hidden_(hidden),
        inputs_(inputs),
        lanes_(lanes) {
    const std::int64_t perDirection = hasBiases ? 4 : 2;
    for (std::int64_t index = 0; index < layers * directions(); ++index) {
      const at::Tensor* p = params.data() + index * perDirection;
      const at::Tensor bias = hasBiases ? p[2] + p[3] : at::zeros({4 * hidden}, p[0].options());
      directions_.push_back({packed(at::cat({p[0], p[1]}, 1), hidden, lanes),
                             packed(bias.view({4 * hidden, 1}), hidden, lanes), p[0].size(1)});
    }
  }

  std::tuple<at::Tensor, at::Tensor, at::Tensor> forward(const at::Tensor& input, at::TensorList hx) const {
    if (!takes(input, hx)) {
      std::vector<at::Tensor> params;
      for (const LstmDirection& direction : directions_) {
        const at::Tensor weights = unpacked(direction.weights, hidden_);
        params.push_back(weights.narrow(1, 0, direction.inputs).contiguous());
        params.push_back(weights.narrow(1, direction.inputs, hidden_).contiguous());
        params.push_back(unpacked(direction.bias, hidden_).view({-1}));
        params.push_back(at::zeros({4 * hidden_}, params.back().options()));
      }
      return at::lstm(input, hx, params, true, layers_, 0.0, false, bidirectional_, batchFirst_);
    }
    const at::Tensor x = input.contiguous();
    const std::int64_t batch = x.size(batchFirst_ ? 0 : 1);
    const std::int64_t steps = x.size(batchFirst_ ? 1 : 0);
    const std::int64_t frames = batch * steps;
    const std::int64_t width = directions() * hidden_;
    const at::Tensor h0 = hx[0].contiguous();
    const at::Tensor c0 = hx[1].contiguous();
    at::Tensor hN = at::empty(h0.sizes(), x.options());
    at::Tensor cN = at::empty(c0.sizes(), x.options());
    at::Tensor layerInput = x.view({frames, inputs_});
    // Each run is one direction of a piece of the batch, on one thread from the first step
    // to the last. The threads take runs as they come free: beside busy processes a thread
    // that was preempted holds up the layer by one small piece only.
    const std::int64_t rowsPerPiece = std::min<std::int64_t>(kRowsPerPiece, batch);
    const std::int64_t runs = directions() * ((batch + rowsPerPiece - 1) / rowsPerPiece);
    for (std::int64_t layer = 0; layer < layers_; ++layer) {
      at::Tensor output = at::empty({frames, width}, x.options());
      std::atomic<std::int64_t> taken{0};
      at::parallel_for(0, runs, 1, [&](std::int64_t, std::int64_t) {
        for (std::int64_t run = taken++; run < runs; run = taken++) {
          const std::int64_t direction = run % directions();
          const std::int64_t first = run / directions() * rowsPerPiece;
          const std::int64_t end = std::min(batch, first + rowsPerPiece);
          const std::int64_t index = layer * directions() + direction;
          const LstmDirection& weights = directions_[index];
          const DirectionRun sequence{layerInput.data_ptr<float>(),
                                      layerInput.size(1),
                                      weights.weights.data_ptr<float>(),
                                      weights.bias.data_ptr<float>(),
                                      output.data_ptr<float>(),
                                      width,
                                      direction * hidden_,
                                      h0.data_ptr<float>() + index * batch * hidden_,
                                      c0.data_ptr<float>() + index * batch * hidden_,
                                      hN.data_ptr<float>() + index * batch * hidden_,
                                      cN.data_ptr<float>() + index * batch * hidden_,
                                      hidden_,
                                      batch,
                                      steps,
                                      batchFirst_,
                                      direction == 1};
          sequence.run(first, end, lanes_);
        }
      });
      layerInput = std::move(output);
    }
    return {layerInput.view({x.size(0), x.size(1), width}), hN, cN};
  }

 private:
  std::int64_t directions() const { return bidirectional_ ? 2 : 1; }

  bool takes(const at::Tensor& input, at::TensorList hx) const {
    if (!isFloatTensor(input) || input.dim() != 3 || input.size(2) != inputs_ || input.numel() == 0)
      return false;
    const std::int64_t batch = input.size(batchFirst_ ? 0 : 1);
    if (hx.size() != 2) return false;
    for (const at::Tensor& state : hx) {
      if (!isFloatTensor(state) || state.sizes() != at::IntArrayRef{layers_ * directions(), batch, hidden_}) {
        return false;
      }
    }
    return true;
  }

  std::int64_t layers_;
  bool bidirectional_;
  bool batchFirst_;
  std::int64_t hidden_;
  std::int64_t inputs_;
  Lanes lanes_;
  std::vector<LstmDirection> directions_;  // by layer, then direction
};

std::tuple<at::Tensor, at::Tensor, at::Tensor> floatLstmCall(const at::Tensor& input, at::TensorList hx,
                                                             const c10::intrusive_ptr<FloatLstm>& layers) {
  return layers->forward(input, hx);
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.class_<FloatLstm>("FloatLstm");
  library.def(
      "float_lstm(Tensor input, Tensor[] hx, __torch__.torch.classes.quedra.FloatLstm layers) -> "
      "(Tensor, Tensor, Tensor)",
      &floatLstmCall);
}

// The LSTM `node` computes, when it is a float one on constant weights that does not train.
c10::intrusive_ptr<FloatLstm> lstmOf(const torch::jit::Node& node) {
  static const c10::Symbol lstm = c10::Symbol::fromQualString("aten::lstm");
  // The overload on a padded batch (not the packed sequence's, whose second input is a tensor).
  if (node.kind() != lstm || node.inputs().size() != 9 || node.outputs().size() != 3 ||
      node.input(1)->type()->kind() != c10::TypeKind::ListType) {
    return {};
  }
  const std::optional<c10::IValue> params = constantOf(node.input(2));
  const std::optional<c10::IValue> hasBiases = constantOf(node.input(3));
  const std::optional<c10::IValue> layers = constantOf(node.input(4));
  const std::optional<c10::IValue> train = constantOf(node.input(6));
  const std::optional<c10::IValue> bidirectional = constantOf(node.input(7));
  const std::optional<c10::IValue> batchFirst = constantOf(node.input(8));
  if (!params || !params->isTensorList() || !hasBiases || !hasBiases->isBool() || !layers ||
      !layers->isInt() || !train || !train->isBool() || train->toBool() || !bidirectional ||
      !bidirectional->isBool() || !batchFirst || !batchFirst->isBool()) {
    return {};
  }
  // A bidirectional LSTM always runs over a whole sequence, where the library's loop of small
  // operators per step costs most. One direction is how our decoders step a token at a time:
  // one row, one step, where the library's product threaded over the gates is no slower.
  if (!bidirectional->toBool()) return {};
  return FloatLstm::from(params->toTensorVector(), hasBiases->toBool(), layers->toInt(),
                         bidirectional->toBool(), batchFirst->toBool(), widestLanes());
}

}  // namespace

std::tuple<at::Tensor, at::Tensor, at::Tensor> floatLstm(const at::Tensor& input, at::TensorList hx,
                                                         at::TensorList params, bool hasBiases,
                                                         std::int64_t layers, bool bidirectional,
                                                         bool batchFirst, Lanes lanes) {
  const c10::intrusive_ptr<FloatLstm> lstm =
      FloatLstm::from(params.vec(), hasBiases, layers, bidirectional, batchFirst, lanes);
  if (!lstm) return at::lstm(input, hx, params, hasBiases, layers, 0.0, false, bidirectional, batchFirst);
  return lstm->forward(input, hx);
}

int useFloatLstmKernels(torch::jit::Graph& graph) {
  return replaceEach(graph, [&](torch::jit::Node& node) {
    c10::intrusive_ptr<FloatLstm> lstm = lstmOf(node);
    if (!lstm) return false;
    torch::jit::Value* layers = constantBefore(graph, node, c10::IValue(std::move(lstm)));
    const torch::jit::WithInsertPoint here(&node);
    // A call with several results comes packed in a tuple: its inputs are the results.
    torch::jit::Value* packed = graph.insert(c10::Symbol::fromQualString("quedra::float_lstm"),
                                             {node.input(0), node.input(1), layers});
    torch::jit::Node* results = packed->node();
    for (std::size_t i = 0; i < node.outputs().size(); ++i) {
      node.output(i)->replaceAllUsesWith(results->input(i));
    }
    node.destroy();
    return true;
  });
}

}  // namespace platform::detail
