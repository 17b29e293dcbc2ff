// A conformer attention's scores in one operator, head by head: the content scores (the
// queries with the content bias by the keys), the position scores (the queries with the
// position bias by the projected relative positions), and the relative shift of the latter
// added to the former. As separate operators each product first copied its operands dense
// (the heads lie side by side in each frame's row), ran over all the heads on all the threads
// at once and wrote its scores for the shift to read back, of which the shift read half. Here
// a thread takes one head at a time: it copies the head's rows into buffers of its own, runs
// the matrix library's one-thread kernels on them, the position scores block by block of rows
// and only those the shift reads, and adds them while they are still in its cache. The
// kernels sum as the batched ones do and the additions are the shift's, so the bits are the
// same.
#pragma once

#include <ATen/core/Tensor.h>
#include <c10/util/Optional.h>

#include <cstdint>

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// `contentQueries @ keys + shift(positionQueries @ positions)`, the shift as
// relativeShiftAdd's arguments give it: head by head where the operands are float heads
// (batch × heads × rows × columns) whose rows lie in lines of adjacent elements (the keys and
// positions: their rows or their columns) and the steps are the shift, else as the separate
// operators.
at::Tensor relativePositionScores(const at::Tensor& contentQueries, const at::Tensor& keys,
                                  const at::Tensor& positionQueries, const at::Tensor& positions,
                                  at::IntArrayRef firstShape, at::IntArrayRef secondShape,
                                  c10::optional<std::int64_t> end, std::int64_t middleDim,
                                  std::int64_t lastDim);

// Replaces each relative shift added to content scores (`quedra::relative_shift_add`) whose
// content and position scores are our products (`quedra::matmul`) that nothing else reads with
// one call of relativePositionScores. Must run after useRelativeShiftAdd. Returns how many it
// replaced.
int useRelativePositionScores(torch::jit::Graph& graph);

}  // namespace platform::detail
