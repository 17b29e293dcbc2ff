// An attention's context in one operator, head by head: each head's weights by its values,
// written where the heads lie side by side in each frame's row. As separate operators the
// product copied every head's values dense first (they lie in the rows of one product with the
// queries and keys), wrote the heads one after another, and a copy then put them side by side
// for the output layer. Here a thread takes one head at a time: it copies the head's values
// into a buffer of its own, runs the matrix library's one-thread kernel and puts the rows in
// place from its cache. The kernel sums as the batched one does, so the bits are the same.
#pragma once

#include <ATen/core/Tensor.h>

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// `(weights @ values).transpose(1, 2).reshape(shape)`: head by head where `weights` [batch,
// heads, rows, columns] and `values` [batch, heads, columns, width] are float heads whose rows
// lie in lines of adjacent elements and `shape` puts the heads side by side (batch × rows ×
// heads · width), else as the separate operators.
at::Tensor headContext(const at::Tensor& weights, const at::Tensor& values, at::IntArrayRef shape);

// Replaces each `(w @ v).transpose(1, 2).reshape(shape)` of `graph` whose product is ours
// (`quedra::matmul`) and whose product and transpose nothing else reads with one call of
// headContext. Returns how many it replaced.
int useHeadContext(torch::jit::Graph& graph);

}  // namespace platform::detail
