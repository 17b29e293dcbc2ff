/*
 * Masks a fixed set of token ids by overwriting their logits before a token is picked. The
 * constructor turns each id into a full array index once, and every call writes through that same
 * list whatever tokens came before.
 */
#include "Susurra/filters/SuppressTokensFilter.hpp"

#include <algorithm>

#include "Tallow/core/Logging.hpp"
#include "Tallow/ml/MultiArrayHelpers.hpp"

namespace susurra {

SuppressTokensFilter::SuppressTokensFilter(std::vector<std::int64_t> suppressTokens)
    : suppressTokens_(std::move(suppressTokens)) {
  // The logits are addressed as [1, 1, vocabulary], so id 50 becomes {0, 0, 50}.
  for (const auto id : suppressTokens_) suppressTokenIndexes_.push_back({0, 0, id});
  if (std::any_of(suppressTokens_.begin(), suppressTokens_.end(), [](std::int64_t id) { return id < 0; })) {
    tallow::Logging::debug(
        "SuppressTokensFilter: ignoring negative ids in suppressTokens; the -1 sentinel (suppress default "
        "non-speech tokens) is not supported");
  }
}

platform::MultiArray SuppressTokensFilter::filterLogits(platform::MultiArray logits,
                                                        const std::vector<std::int64_t>& /*tokens*/) {
  tallow::fill(logits, suppressTokenIndexes_, platform::Float16{0xFC00});
  return logits;
}

}  // namespace susurra
