// Dynamically quantized (int8) linear layers on kernels built for the number of rows at
// hand. The tensor library runs such a layer either on a kernel built for any number of
// rows, which on processors with int8 matrix units is 2 to 4 times slower, or, for an input
// whose scale and zero point it has seen before (almost never: both follow each input's
// range), on one built for that input alone, which it builds again for the next one. Ours
// take the scale and zero point at each call, so one kernel serves every call of a shape.
#pragma once

#include <cstdint>

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Replaces each dynamically quantized linear layer of `graph` whose weights are constants
// (those of a frozen graph) and symmetric int8 with one on these kernels: the same numbers
// for a few rows, and for more where the matrix library's product runs them; where ours
// does, each row quantized by its own range. Returns how many it replaced.
int useInt8LinearKernels(torch::jit::Graph& graph);

// Whether such a layer of that shape quantizes the input of more than a few rows by each
// row's own range (RowScaledInt8Product.hpp), as on processors without byte dot products,
// rather than by the whole input's as the tensor library does.
bool int8LayersScaleEachRow(std::int64_t inputs, std::int64_t outputs);

}  // namespace platform::detail
