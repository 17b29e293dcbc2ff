// The relative shift of a conformer's attention, added to the content scores in one pass.
// The converter's graph shifts the position scores (heads × frames × 2·frames - 1) by
// padding a column of zeros in front, reading the rows in another shape, dropping the
// first and reading them back: a padded copy, a second copy where the shapes meet, then a
// sum over a strided view. Row i's score for frame j is the position score at column
// frames - 1 - i + j, so one pass reads it there beside the content score and writes their
// sum: the same additions, so the same bits.
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Replaces each `scores + shift(positions)` of `graph` that pads, reshapes and slices as the
// relative shift does with one call that checks the shapes at run time (and takes the
// graph's own steps where they are not the shift's). Returns how many it replaced.
int useRelativeShiftAdd(torch::jit::Graph& graph);

}  // namespace platform::detail
