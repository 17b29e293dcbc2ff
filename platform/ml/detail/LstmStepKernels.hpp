// One time step of one LSTM direction for a few rows of the batch, one pass per block of
// hidden units: a block's gate sums (the row's input of the frame and its last hidden state
// times the weights) stay in registers through the activations and the cell update, and the
// new hidden state goes straight to the layer's output, where the next step reads it. Three
// passes through memory per step (the products, the activations, the hidden states) took a
// quarter of the time of the segmentation model's LSTM.
#pragma once

#include <cstdint>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform::detail {

// Gate columns come in blocks of one vector's hidden units' four gates (input, forget, cell,
// output), each gate's columns side by side: 16 units to a block for 16 lanes, 8 for 8 lanes
// and the plain loop, so that a kernel reads whole blocks, whole cache lines. Units past the
// hidden size have zero weights.
inline std::int64_t lstmUnits(Lanes lanes) { return lanes == Lanes::sixteen ? 16 : 8; }

inline std::int64_t lstmBlocks(std::int64_t hidden, Lanes lanes) {
  return (hidden + lstmUnits(lanes) - 1) / lstmUnits(lanes);
}

// Each gate's weights and bias are kept times its scale, negated (the cell gate's doubled), so
// that one exponential of a sum gives e^-x for the sigmoids and e^-2x for
// tanh x = 2 / (1 + e^-2x) - 1. Scaling by a power of two changes no bit of a sum but its
// exponent and sign.
constexpr float kLstmGateScales[4] = {-1.0f, -1.0f, -2.0f, -1.0f};

struct LstmStep {
  const float* const* inputs;  // by row: its input of the frame, `inputWidth` floats
  const float* const* states;  // by row: its hidden state of the step before, `hidden` floats
  float* const* outputs;       // by row: where its new hidden state goes, `hidden` floats
  float* cells;                // rows × blocks · 16 cell states, updated in place
  const float* weights;        // by block: inputWidth + hidden rows of 64 columns, the input weights first
  const float* bias;           // by block, 64 columns
  std::int64_t inputWidth;
  std::int64_t hidden;
  std::int64_t rows;
};

// The step for every row of `step`, in `lanes` (the processor must have them; the weights,
// bias and cells in their blocks).
void lstmStep(const LstmStep& step, Lanes lanes);

}  // namespace platform::detail
