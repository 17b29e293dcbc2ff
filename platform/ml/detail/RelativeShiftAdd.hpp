// The relative shift of a conformer's attention, added to the content scores in one pass.
// The converter's graph shifts the position scores (heads × frames × 2·frames - 1) by
// padding a column of zeros in front, reading the rows in another shape, dropping the
// first and reading them back: a padded copy, a second copy where the shapes meet, then a
// sum over a strided view. Row i's score for frame j is the position score at column
// frames - 1 - i + j, so one pass reads it there beside the content score and writes their
// sum: the same additions, so the same bits.
#pragma once

#include <ATen/core/Tensor.h>
#include <c10/util/Optional.h>

#include <cstdint>

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Whether padding `positions` (their sizes) with a zero column in front, reading them in
// `firstShape`, dropping the first row, reading them in `secondShape` and keeping [0, `end`) of
// the last dimension is the relative shift of a conformer's position scores for content scores
// of `scores`' sizes: batch × heads × T × T beside batch × heads × T × 2T - 1.
bool isRelativeShift(at::IntArrayRef scores, at::IntArrayRef positions, at::IntArrayRef firstShape,
                     at::IntArrayRef secondShape, c10::optional<std::int64_t> end);

// `scores + shift(positions)`: in one pass where the steps are the shift of float tensors,
// else as the graph's steps (padding, reading, dropping along `middleDim`, keeping along
// `lastDim`, adding).
at::Tensor relativeShiftAdd(const at::Tensor& scores, const at::Tensor& positions, at::IntArrayRef firstShape,
                            at::IntArrayRef secondShape, c10::optional<std::int64_t> end,
                            std::int64_t middleDim, std::int64_t lastDim);

// Replaces each `scores + shift(positions)` of `graph` that pads, reshapes and slices as the
// relative shift does with one call that checks the shapes at run time (and takes the
// graph's own steps where they are not the shift's). Returns how many it replaced.
int useRelativeShiftAdd(torch::jit::Graph& graph);

}  // namespace platform::detail
