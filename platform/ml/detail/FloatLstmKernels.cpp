#include "platform/ml/detail/FloatLstmKernels.hpp"

#include <ATen/Parallel.h>
#include <immintrin.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/csrc/jit/passes/dead_code_elimination.h>
#include <torch/custom_class.h>
#include <torch/library.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {
namespace {

// Weights are kept as (inputs) × (blocks · 64) floats: block b holds the input, forget, cell
// and output gate columns of hidden units 16b to 16b + 15 side by side, so one block of
// products gives everything those units' update needs. Units past the hidden size have zero
// columns.
constexpr std::int64_t kUnits = 16;
constexpr std::int64_t kBlock = 4 * kUnits;

// Batch rows one thread runs through the steps at a time.
constexpr std::int64_t kRowsPerPiece = 8;

std::int64_t blocksFor(std::int64_t hidden) { return (hidden + kUnits - 1) / kUnits; }

// The gates' sums are stored negated (the cell gate's doubled) so that one exponential of
// the whole row gives e^-x for the sigmoids and e^-2x for the tanh: tanh x = 2 / (1 + e^-2x) - 1.
constexpr float kScales[4] = {-1.0f, -1.0f, -2.0f, -1.0f};

// One step's product for `rows` rows: `pre` (rows × blocks · 64) gets each gate's bias plus
// the row's values (its input of the frame, then its hidden state) times the weights (the
// input weights, then the recurrent ones), scaled as above. The frame's input projection is
// done here rather than for all frames at once up front: those would be written to memory
// and read back, one frame at a time.
struct StepProduct {
  const float* values;   // value k of row r at k · rows + r
  const float* weights;  // packed, one row per value
  const float* bias;     // packed, one block row
  float* pre;
  std::int64_t count;  // values per row
  std::int64_t rows;
  std::int64_t hidden;
};

[[gnu::always_inline]] inline void stepPlain(const StepProduct& step) {
  const std::int64_t stride = blocksFor(step.hidden) * kBlock;
  for (std::int64_t r = 0; r < step.rows; ++r) {
    for (std::int64_t block = 0; block < stride; block += kBlock) {
      float sums[kBlock];
      for (std::int64_t c = 0; c < kBlock; ++c) sums[c] = step.bias[block + c];
      for (std::int64_t k = 0; k < step.count; ++k) {
        const float value = step.values[k * step.rows + r];
        const float* w = step.weights + k * stride + block;
        for (std::int64_t c = 0; c < kBlock; ++c) sums[c] += value * w[c];
      }
      float* pre = step.pre + r * stride + block;
      for (std::int64_t c = 0; c < kBlock; ++c) pre[c] = sums[c] * kScales[c / kUnits];
    }
  }
}

// The wide kernel takes 16 gate columns at a time for up to 8 rows (a piece of the batch): each weight is
// read once per step (they come from the second-level cache: a layer's are about 0.75 MB for the segmentation
// model), each row's value is broadcast from the first-level one.
template <int kRows>
__attribute__((target("avx512f"))) void stepWideRows(const StepProduct& step, std::int64_t first) {
  const std::int64_t stride = blocksFor(step.hidden) * kBlock;
  for (std::int64_t column = 0; column < stride; column += kUnits) {
    __m512 sums[kRows];
    const __m512 bias = _mm512_loadu_ps(step.bias + column);
#pragma GCC unroll 8
    for (int r = 0; r < kRows; ++r) sums[r] = bias;
    const float* values = step.values + first;
    const float* w = step.weights + column;
    for (std::int64_t k = 0; k < step.count; ++k) {
      const __m512 wk = _mm512_loadu_ps(w);
#pragma GCC unroll 8
      for (int r = 0; r < kRows; ++r) sums[r] = _mm512_fmadd_ps(wk, _mm512_set1_ps(values[r]), sums[r]);
      values += step.rows;
      w += stride;
    }
    const __m512 scale = _mm512_set1_ps(kScales[column / kUnits % 4]);
    float* pre = step.pre + first * stride + column;
#pragma GCC unroll 8
    for (int r = 0; r < kRows; ++r) _mm512_storeu_ps(pre + r * stride, _mm512_mul_ps(sums[r], scale));
  }
}

void stepWide(const StepProduct& step) {
  for (std::int64_t first = 0; first < step.rows;) {
    const std::int64_t left = step.rows - first;
    const int taken = left >= 8 ? 8 : left >= 4 ? 4 : left >= 2 ? 2 : 1;
    switch (taken) {
      case 8:
        stepWideRows<8>(step, first);
        break;
      case 4:
        stepWideRows<4>(step, first);
        break;
      case 2:
        stepWideRows<2>(step, first);
        break;
      default:
        stepWideRows<1>(step, first);
        break;
    }
    first += taken;
  }
}

// The 8-lane kernel: `kVectors` vectors of 8 gate columns for `kRows` rows at a time.
template <int kRows, int kVectors>
__attribute__((target("avx2,fma"))) void stepHalfRows(const StepProduct& step, std::int64_t first) {
  constexpr std::int64_t kWidth = 8 * kVectors;
  const std::int64_t stride = blocksFor(step.hidden) * kBlock;
  for (std::int64_t column = 0; column < stride; column += kWidth) {
    __m256 sums[kRows][kVectors];
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      const __m256 bias = _mm256_loadu_ps(step.bias + column + 8 * v);
#pragma GCC unroll 8
      for (int r = 0; r < kRows; ++r) sums[r][v] = bias;
    }
    const float* values = step.values + first;
    const float* w = step.weights + column;
    for (std::int64_t k = 0; k < step.count; ++k) {
      __m256 wk[kVectors];
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; ++v) wk[v] = _mm256_loadu_ps(w + 8 * v);
#pragma GCC unroll 8
      for (int r = 0; r < kRows; ++r) {
        const __m256 value = _mm256_broadcast_ss(values + r);
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) sums[r][v] = _mm256_fmadd_ps(wk[v], value, sums[r][v]);
      }
      values += step.rows;
      w += stride;
    }
    float* pre = step.pre + first * stride + column;
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
      const __m256 scale = _mm256_set1_ps(kScales[(column + 8 * v) / kUnits % 4]);
#pragma GCC unroll 8
      for (int r = 0; r < kRows; ++r)
        _mm256_storeu_ps(pre + r * stride + 8 * v, _mm256_mul_ps(sums[r][v], scale));
    }
  }
}

// Four rows to a pass: eight rows would read each weight once, but their broadcasts would leave too
// few registers for two vectors of sums per row, and one vector per row is held up by its loads.
void stepHalf(const StepProduct& step) {
  for (std::int64_t first = 0; first < step.rows;) {
    const std::int64_t left = step.rows - first;
    if (left >= 4) {
      stepHalfRows<4, 2>(step, first);
      first += 4;
    } else if (left >= 2) {
      stepHalfRows<2, 4>(step, first);
      first += 2;
    } else {
      stepHalfRows<1, 4>(step, first);
      first += 1;
    }
  }
}

// After the exponentials of `pre`: the cell states `c` (rows × hidden) updated, and -2c of
// each into `doubled` for the exponential of tanh c.
[[gnu::always_inline]] inline void updateCells(const float* pre, float* c, float* doubled, std::int64_t rows,
                                               std::int64_t hidden) {
  const std::int64_t blocks = blocksFor(hidden);
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t block = 0; block < blocks; ++block) {
      const float* e = pre + (r * blocks + block) * kBlock;
      const std::int64_t first = block * kUnits;
      const std::int64_t units = std::min(kUnits, hidden - first);
      float* cell = c + r * hidden + first;
      float* out = doubled + r * hidden + first;
      for (std::int64_t u = 0; u < units; ++u) {
        const float input = 1.0f / (1.0f + e[u]);
        const float forget = 1.0f / (1.0f + e[kUnits + u]);
        const float candidate = 2.0f / (1.0f + e[2 * kUnits + u]) - 1.0f;
        const float updated = forget * cell[u] + input * candidate;
        cell[u] = updated;
        out[u] = -2.0f * updated;
      }
    }
  }
}

// The hidden states from the output gates and e^-2c, into `h` (rows × hidden) and the rows
// of the layer's output.
[[gnu::always_inline]] inline void emitHidden(const float* pre, const float* doubled, float* h,
                                              float* const* outputs, std::int64_t rows, std::int64_t hidden) {
  const std::int64_t blocks = blocksFor(hidden);
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t block = 0; block < blocks; ++block) {
      const float* e = pre + (r * blocks + block) * kBlock + 3 * kUnits;
      const std::int64_t first = block * kUnits;
      const std::int64_t units = std::min(kUnits, hidden - first);
      const float* cell = doubled + r * hidden + first;
      float* next = h + r * hidden + first;
      float* out = outputs[r] + first;
      for (std::int64_t u = 0; u < units; ++u) {
        const float value = (1.0f / (1.0f + e[u])) * (2.0f / (1.0f + cell[u]) - 1.0f);
        next[u] = value;
        out[u] = value;
      }
    }
  }
}

// The elementwise passes compiled for each vector width, and the plain product for the
// processors without AVX2.
__attribute__((target("avx512f"))) void updateCellsWide(const float* pre, float* c, float* doubled,
                                                        std::int64_t rows, std::int64_t hidden) {
  updateCells(pre, c, doubled, rows, hidden);
}
__attribute__((target("avx2,fma"))) void updateCellsHalf(const float* pre, float* c, float* doubled,
                                                         std::int64_t rows, std::int64_t hidden) {
  updateCells(pre, c, doubled, rows, hidden);
}
void updateCellsPlain(const float* pre, float* c, float* doubled, std::int64_t rows, std::int64_t hidden) {
  updateCells(pre, c, doubled, rows, hidden);
}
__attribute__((target("avx512f"))) void emitHiddenWide(const float* pre, const float* doubled, float* h,
                                                       float* const* outputs, std::int64_t rows,
                                                       std::int64_t hidden) {
  emitHidden(pre, doubled, h, outputs, rows, hidden);
}
__attribute__((target("avx2,fma"))) void emitHiddenHalf(const float* pre, const float* doubled, float* h,
                                                        float* const* outputs, std::int64_t rows,
                                                        std::int64_t hidden) {
  emitHidden(pre, doubled, h, outputs, rows, hidden);
}
void emitHiddenPlain(const float* pre, const float* doubled, float* h, float* const* outputs,
                     std::int64_t rows, std::int64_t hidden) {
  emitHidden(pre, doubled, h, outputs, rows, hidden);
}
void stepAny(const StepProduct& step) { stepPlain(step); }

// A step's three passes compiled for one vector width.
struct StepKernels {
  void (*product)(const StepProduct&);
  void (*updateCells)(const float*, float*, float*, std::int64_t, std::int64_t);
  void (*emitHidden)(const float*, const float*, float*, float* const*, std::int64_t, std::int64_t);
};

StepKernels stepKernels(Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return {stepWide, updateCellsWide, emitHiddenWide};
    case Lanes::eight:
      return {stepHalf, updateCellsHalf, emitHiddenHalf};
    case Lanes::one:
      break;
  }
  return {stepAny, updateCellsPlain, emitHiddenPlain};
}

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
    const std::int64_t stride = blocksFor(hidden) * kBlock;
    std::vector<float> states(2 * rows * hidden);
    std::vector<float> cells(c0 + first * hidden, c0 + end * hidden);
    std::vector<float> doubled(rows * hidden);
    std::vector<float> pre(rows * stride);
    const std::int64_t count = inputWidth + hidden;
    std::vector<float> values(count * rows);
    std::vector<float*> outputRows(rows);
    const StepKernels kernels = stepKernels(lanes);
    std::copy(h0 + first * hidden, h0 + end * hidden, states.begin());
    float* h = states.data();
    float* next = h + rows * hidden;
    for (std::int64_t s = 0; s < steps; ++s) {
      const std::int64_t step = reverse ? steps - 1 - s : s;
      // The rows' values side by side, for the kernels' broadcasts.
      for (std::int64_t r = 0; r < rows; ++r) {
        const std::int64_t at = frame(first + r, step);
        const float* x = input + at * inputWidth;
        for (std::int64_t k = 0; k < inputWidth; ++k) values[k * rows + r] = x[k];
        const float* state = h + r * hidden;
        for (std::int64_t k = 0; k < hidden; ++k) values[(inputWidth + k) * rows + r] = state[k];
        outputRows[r] = output + at * outputWidth + outputOffset;
      }
      kernels.product({values.data(), weights, bias, pre.data(), count, rows, hidden});
      exponential(pre.data(), pre.data(), rows * stride, lanes);
      kernels.updateCells(pre.data(), cells.data(), doubled.data(), rows, hidden);
      exponential(doubled.data(), doubled.data(), rows * hidden, lanes);
      kernels.emitHidden(pre.data(), doubled.data(), next, outputRows.data(), rows, hidden);
      std::swap(h, next);
    }
    std::copy(h, h + rows * hidden, hN + first * hidden);
    std::copy(cells.begin(), cells.end(), cN + first * hidden);
  }
};

// `weights` (4 · hidden × inputs, gates in the library's order) in the packed form:
// transposed, each block of 16 units' four gates side by side, units past the hidden size
// zero.
at::Tensor packed(const at::Tensor& weights, std::int64_t hidden) {
  const std::int64_t inputs = weights.size(1);
  const std::int64_t blocks = blocksFor(hidden);
  const at::Tensor padded =
      at::constant_pad_nd(weights.t().reshape({inputs, 4, hidden}), {0, blocks * kUnits - hidden});
  return padded.reshape({inputs, 4, blocks, kUnits})
      .permute({0, 2, 1, 3})
      .contiguous()
      .reshape({inputs, blocks * kBlock});
}

// The weights as the library takes them, from the packed form.
at::Tensor unpacked(const at::Tensor& weights, std::int64_t hidden) {
  const std::int64_t inputs = weights.size(0);
  const std::int64_t blocks = blocksFor(hidden);
  return weights.view({inputs, blocks, 4, kUnits})
      .permute({2, 1, 3, 0})
      .reshape({4, blocks * kUnits, inputs})
      .narrow(1, 0, hidden)
      .reshape({4 * hidden, inputs});
}

bool isFloatTensor(const at::Tensor& tensor) {
  return tensor.defined() && tensor.scalar_type() == at::kFloat && tensor.layout() == at::kStrided &&
         !tensor.requires_grad();
}

// One layer's weights for one direction, packed.
struct LstmDirection {
  at::Tensor weights;  // the input weights, then the recurrent ones
  at::Tensor bias;     // both biases added (zeros without), one block row
  std::int64_t inputs;
};

// An LSTM's layers in our form (which the weights as given are dropped for: the packed copy
// would double the model's memory otherwise).
class FloatLstm : public torch::CustomClassHolder {
 public:
  // The LSTM of these parameters; none when they are not those of float layers without
  // projections.
  static c10::intrusive_ptr<FloatLstm> from(const std::vector<at::Tensor>& params, bool hasBiases,
                                            std::int64_t layers, bool bidirectional, bool batchFirst) {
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
                                          inputs);
  }

  FloatLstm(const std::vector<at::Tensor>& params, bool hasBiases, std::int64_t layers, bool bidirectional,
            bool batchFirst, std::int64_t hidden, std::int64_t inputs)
      : layers_(layers),
        bidirectional_(bidirectional),
        batchFirst_(batchFirst),
        hidden_(hidden),
        inputs_(inputs) {
    const std::int64_t perDirection = hasBiases ? 4 : 2;
    for (std::int64_t index = 0; index < layers * directions(); ++index) {
      const at::Tensor* p = params.data() + index * perDirection;
      const at::Tensor bias = hasBiases ? p[2] + p[3] : at::zeros({4 * hidden}, p[0].options());
      directions_.push_back({at::cat({packed(p[0], hidden), packed(p[1], hidden)}),
                             packed(bias.view({4 * hidden, 1}), hidden).view({-1}), p[0].size(1)});
    }
  }

  std::tuple<at::Tensor, at::Tensor, at::Tensor> forward(const at::Tensor& input, at::TensorList hx,
                                                         Lanes lanes) const {
    if (!takes(input, hx)) {
      std::vector<at::Tensor> params;
      for (const LstmDirection& direction : directions_) {
        params.push_back(unpacked(direction.weights.narrow(0, 0, direction.inputs), hidden_));
        params.push_back(unpacked(direction.weights.narrow(0, direction.inputs, hidden_), hidden_));
        params.push_back(unpacked(direction.bias.view({1, -1}), hidden_).view({-1}));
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
          sequence.run(first, end, lanes);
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
  std::vector<LstmDirection> directions_;  // by layer, then direction
};

std::tuple<at::Tensor, at::Tensor, at::Tensor> floatLstmCall(const at::Tensor& input, at::TensorList hx,
                                                             const c10::intrusive_ptr<FloatLstm>& layers) {
  return layers->forward(input, hx, widestLanes());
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
                         bidirectional->toBool(), batchFirst->toBool());
}

}  // namespace

std::tuple<at::Tensor, at::Tensor, at::Tensor> floatLstm(const at::Tensor& input, at::TensorList hx,
                                                         at::TensorList params, bool hasBiases,
                                                         std::int64_t layers, bool bidirectional,
                                                         bool batchFirst, Lanes lanes) {
  const c10::intrusive_ptr<FloatLstm> lstm =
      FloatLstm::from(params.vec(), hasBiases, layers, bidirectional, batchFirst);
  if (!lstm) return at::lstm(input, hx, params, hasBiases, layers, 0.0, false, bidirectional, batchFirst);
  return lstm->forward(input, hx, lanes);
}

int useFloatLstmKernels(torch::jit::Graph& graph) {
  int replaced = 0;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    c10::intrusive_ptr<FloatLstm> lstm = lstmOf(node);
    if (!lstm) return;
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
    ++replaced;
  });
  if (replaced > 0) torch::jit::EliminateDeadCode(graph.block());
  return replaced;
}

}  // namespace platform::detail
