// A few rows of an int8 linear layer (a decoding step's one token) on our own kernel, reading
// the weights in the blocked layout the matrix library's int8 products keep on processors
// with 512-bit byte dot products. The library's own product of one row spent more time
// getting ready and waking its threads than reading a step's small layers (a quarter of a
// megabyte each for Whisper base): 22 µs a call on 4 threads against 13 on one.
#pragma once

#include <cstdint>
#include <dnnl.hpp>
#include <optional>
#include <vector>

#include "platform/ml/detail/Int8RowProduct.hpp"

namespace platform::detail {

// Where the weights of an inputs × outputs int8 matrix lie in that layout: outputs in blocks
// of `blockOutputs` (16, 32 or 64), each block's inputs in blocks of 64, and in those, for
// each four inputs, the block's outputs' four weights side by side; both dimensions padded
// with zeros to whole blocks.
struct Int8BlockedWeights {
  const std::int8_t* data = nullptr;
  std::int64_t blockOutputs = 0;
  std::int64_t paddedInputs = 0;
  std::int64_t outputs = 0;
};

// Whether this processor has the 512-bit byte dot products the kernel runs on.
bool hasByteDotProducts();

// The layout of `weights` read as that one; none when the library chose another layout (or
// the processor lacks byte dot products).
std::optional<Int8BlockedWeights> blockedWeightsOf(const dnnl::memory& weights);

// Each output's weights summed, read from the layout: the zero point's share of its sums.
std::vector<std::int32_t> outputSumsOf(const Int8BlockedWeights& weights);

// As int8RowProduct (the operands' weights unread), with `outputSums` from outputSumsOf: the
// same exact sums, the same steps after them, so the same bits.
void int8BlockedRowProduct(const Int8RowOperands& operands, const Int8BlockedWeights& weights,
                           const std::int32_t* outputSums);

}  // namespace platform::detail
