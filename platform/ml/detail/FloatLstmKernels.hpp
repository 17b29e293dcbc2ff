// Float LSTMs for inference. The tensor library's loop runs about ten small operators per
// time step (a product, additions, chunks, three activations), each spread over the thread
// team: the segmentation model's four bidirectional layers over 589 frames spent most of a
// batch on those steps. Here each step is one fused kernel per direction and piece of the
// batch (the frame's input and the hidden state times the weights into the gates, then the
// activations and the cell update), each piece on its own thread from the first step to the
// last: batch rows never depend on each other. Measured on the segmentation model's batch
// of 32 windows on 4 threads: its LSTM about 4 times as fast, the whole model about 3 times.
#pragma once

#include <ATen/ATen.h>

#include <cstdint>
#include <tuple>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Replaces each bidirectional float LSTM of `graph` whose weights are constants (those of a
// frozen graph) and that does not train by one on these kernels: layers with biases or
// without, batch first or time first. One-direction LSTMs, projections and packed sequences
// stay with the tensor library. Returns how many it replaced.
int useFloatLstmKernels(torch::jit::Graph& graph);

// The LSTM `torch.lstm(input, hx, params, hasBiases, layers, 0, False, bidirectional,
// batchFirst)` computes, with the activations in `lanes` (the processor must have them). Its
// output, last hidden state and last cell state, as the library's; inputs these kernels do
// not take (not float, not a batch) go to the library.
std::tuple<at::Tensor, at::Tensor, at::Tensor> floatLstm(const at::Tensor& input, at::TensorList hx,
                                                         at::TensorList params, bool hasBiases,
                                                         std::int64_t layers, bool bidirectional,
                                                         bool batchFirst, Lanes lanes = widestLanes());

}  // namespace platform::detail
