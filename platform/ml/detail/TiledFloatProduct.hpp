// A float layer's product on the matrix library's kernels, reading the weights where they are
// stored, in tiles of rows and outputs whose shapes follow from the layer's alone, each tile
// on one operator thread. The library's own threading splits the sums of a small product
// between its threads, so their last bits changed with the thread count (and then a
// transcript with the machine's load); a tile's sums run in the same order on any count.
#pragma once

#include <cstdint>

namespace platform::detail {

// `y` (`rows` × `outputs`) = `x` (`rows` × `inputs`, `inputs` > 0) times the transpose of
// `weight` (`outputs` × `inputs`, row by row), plus `bias` (`outputs` values) unless null.
void tiledFloatProduct(const float* x, std::int64_t rows, std::int64_t inputs, const float* weight,
                       std::int64_t outputs, const float* bias, float* y);

}  // namespace platform::detail
