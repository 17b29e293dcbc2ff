// Masks every token but the language tokens, for language detection. The list of masked
// ids is computed once, at construction. Immutable; thread-safe.
#pragma once

#include <set>

#include "Susurra/filters/LogitsFiltering.hpp"

namespace susurra {

class LanguageLogitsFilter : public LogitsFiltering {
 public:
  LanguageLogitsFilter(std::set<std::int64_t> allLanguageTokens, std::int64_t logitsDim,
                       std::int64_t sampleBegin);

  platform::MultiArray filterLogits(platform::MultiArray logits,
                                    const std::vector<std::int64_t>& tokens) override;

  std::int64_t logitsDim() const { return logitsDim_; }
  const std::vector<std::vector<std::int64_t>>& nonLanguageTokenIndexes() const {
    return nonLanguageTokenIndexes_;
  }

 private:
  std::set<std::int64_t> allLanguageTokens_;
  std::int64_t logitsDim_;
  std::int64_t sampleBegin_;
  std::vector<std::vector<std::int64_t>> nonLanguageTokenIndexes_;
};

}  // namespace susurra
