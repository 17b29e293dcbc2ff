#include "platform/ml/detail/Int8BlockedPacking.hpp"

#include <ATen/Parallel.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/ml/detail/Int8BlockedRowProduct.hpp"
#include "platform/ml/detail/OperatorTeam.hpp"

namespace platform::detail {
namespace {

constexpr std::int64_t kGroup = 4;  // inputs whose weights lie side by side for one output

// The bytes the library keeps after the weights for these outputs, where the layout is the one
// written here: each padded output's sum as 32 bits, then room it leaves unwritten (zero here).
std::int64_t sumBytes(std::int64_t paddedOutputs) {
  return 3 * paddedOutputs * std::int64_t{sizeof(std::int32_t)};
}

bool hasZeroPointSumsOnly(const dnnl_memory_desc_t& desc) {
  return desc.extra.flags == dnnl_memory_extra_flag_compensation_conv_asymmetric_src &&
         desc.extra.asymm_compensation_mask == (1 << 1) && desc.extra.compensation_mask == 0;
}

}  // namespace

bool packInt8Blocked(const std::int8_t* weights, std::int64_t inputs, std::int64_t outputs,
                     const dnnl::memory& to) {
  const std::optional<Int8BlockedWeights> layout = blockedWeightsOf(to);
  const dnnl::memory::desc described = to.get_desc();
  const dnnl_memory_desc_t& desc = described.data;
  if (!layout || desc.dims[0] != inputs || desc.dims[1] != outputs || !hasZeroPointSumsOnly(desc))
    return false;
  const std::int64_t blockOutputs = layout->blockOutputs;
  const std::int64_t paddedInputs = layout->paddedInputs;
  const std::int64_t paddedOutputs = desc.padded_dims[1];
  const std::int64_t weightBytes = paddedInputs * paddedOutputs;
  if (static_cast<std::int64_t>(described.get_size()) != weightBytes + sumBytes(paddedOutputs)) return false;

  auto* out = static_cast<std::int8_t*>(to.get_data_handle());
  auto* sums = reinterpret_cast<std::int32_t*>(out + weightBytes);
  std::memset(sums, 0, static_cast<std::size_t>(sumBytes(paddedOutputs)));
  const std::int64_t blocks = paddedOutputs / blockOutputs;
  at::parallel_for(0, blocks, leastPiecesPerThread(paddedInputs * blockOutputs),
                   [&](std::int64_t first, std::int64_t end) {
                     for (std::int64_t block = first; block < end; ++block) {
                       // A block of outputs holds, for every four inputs, its outputs' four weights side by
                       // side; padding zero.
                       std::int8_t* blockStart = out + block * paddedInputs * blockOutputs;
                       std::memset(blockStart, 0, static_cast<std::size_t>(paddedInputs * blockOutputs));
                       const std::int64_t last = std::min(outputs, (block + 1) * blockOutputs);
                       for (std::int64_t output = block * blockOutputs; output < last; ++output) {
                         const std::int8_t* from = weights + output * inputs;
                         std::int8_t* column = blockStart + (output - block * blockOutputs) * kGroup;
                         // Input k's group lies k × blockOutputs bytes into the block (k a multiple of four).
                         const std::int64_t whole = inputs / kGroup * kGroup;
                         for (std::int64_t k = 0; k < whole; k += kGroup)
                           std::memcpy(column + k * blockOutputs, from + k, kGroup);
                         if (whole < inputs)
                           std::memcpy(column + whole * blockOutputs, from + whole, inputs - whole);
                         std::int32_t sum = 0;
                         for (std::int64_t k = 0; k < inputs; ++k) sum += from[k];
                         // The library keeps the sum with its sign turned: it adds zero point × it to each
                         // result.
                         sums[output] = -sum;
                       }
                     }
                   });
  return true;
}

}  // namespace platform::detail
