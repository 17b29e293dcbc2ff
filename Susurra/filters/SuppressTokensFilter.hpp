// Masks a fixed list of token ids at every step. Ids outside the logits are skipped.
// Immutable after construction; thread-safe.
#pragma once

#include "Susurra/filters/LogitsFiltering.hpp"

namespace susurra {

class SuppressTokensFilter : public LogitsFiltering {
 public:
  // Logs one debug line when the list holds negative ids, which mask nothing.
  explicit SuppressTokensFilter(std::vector<std::int64_t> suppressTokens);

  platform::MultiArray filterLogits(platform::MultiArray logits,
                                    const std::vector<std::int64_t>& tokens) override;

  const std::vector<std::int64_t>& suppressTokens() const { return suppressTokens_; }
  const std::vector<std::vector<std::int64_t>>& suppressTokenIndexes() const { return suppressTokenIndexes_; }

 private:
  std::vector<std::int64_t> suppressTokens_;
  std::vector<std::vector<std::int64_t>> suppressTokenIndexes_;
};

}  // namespace susurra
