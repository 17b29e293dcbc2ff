// Softmax over the last dimension on rows of floats (attention weights), on our own
// exponential: the row's largest value, e^(x - largest) of each, their sum in double in
// sixteen lanes added in a fixed order, and each divided by it in double. Each row takes the same path
// whatever the thread count and vector width, so the bits depend on neither. A row holding a NaN or an
// infinity gives NaNs, as the tensor library's kernel does.
#pragma once

#include <ATen/core/Tensor.h>
#include <c10/util/Optional.h>

#include <cstdint>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// The softmax of each of `rows` rows of `width` (at least 1) values into `out`.
void softmaxRows(const float* in, float* out, std::int64_t rows, std::int64_t width,
                 Lanes lanes = widestLanes());

// `torch.softmax(input, dim, type)`: on these kernels for floats over the last dimension, else
// the tensor library's.
at::Tensor softmaxOfRows(const at::Tensor& input, std::int64_t dim, c10::optional<at::ScalarType> type);

// Routes each float softmax of `graph` over the last dimension through these; a max over a
// softmax that nothing else reads (a decoder's most likely token and its probability) becomes
// one call that computes each row's weights and picks the largest, the same numbers without
// the weights' tensor and the library's reduction. Returns how many it routed.
int useSoftmaxKernels(torch::jit::Graph& graph);

}  // namespace platform::detail
