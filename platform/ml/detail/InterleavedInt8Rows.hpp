// The int8 weights of a decoding step's linear layer laid out in the order the step reads
// them. Read as rows, each output's weights in a stretch of its own, every thread follows
// four interleaved streams, which the processor's prefetcher does not keep up with: a step's
// layers then read their weights at a fraction of what the memory gives. Here four outputs'
// weights are interleaved in blocks of 32 inputs, so a thread's share is one stretch read
// once from start to end.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform::detail {

class InterleavedInt8Rows {
 public:
  // Outputs taken together, and the inputs of one block.
  static constexpr std::int64_t kGroup = 4;
  static constexpr std::int64_t kBlock = 32;

  InterleavedInt8Rows() = default;
  // `weights` outputs × inputs (each output's inputs side by side), copied; both dimensions
  // padded with zero weights to whole groups and blocks.
  InterleavedInt8Rows(const std::int8_t* weights, std::int64_t outputs, std::int64_t inputs);

  std::int64_t outputs() const { return outputs_; }
  // The inputs rounded up to whole blocks: the length `centered` is read to.
  std::int64_t paddedInputs() const { return paddedInputs_; }

  // The exact sums over the inputs of centered[k] × weight for outputs [first, last) into
  // `sums` (last − first values); `first` a multiple of kGroup, `centered` paddedInputs()
  // values (zero past the inputs). The same sums on every vector width.
  void sums(const std::int16_t* centered, std::int64_t first, std::int64_t last, std::int32_t* sums,
            Lanes lanes = widestLanes()) const;

 private:
  std::int64_t outputs_ = 0;
  std::int64_t paddedInputs_ = 0;
  std::vector<std::int8_t> weights_;
};

}  // namespace platform::detail
