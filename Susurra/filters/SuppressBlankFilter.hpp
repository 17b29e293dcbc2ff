// Masks the whitespace and end-of-text tokens at the first sampled position only, so that a
// window never starts with a blank or ends before it starts. Immutable; thread-safe.
#pragma once

#include "Susurra/filters/LogitsFiltering.hpp"
#include "Susurra/tokenizer/SpecialTokens.hpp"

namespace susurra {

class SuppressBlankFilter : public LogitsFiltering {
 public:
  SuppressBlankFilter(SpecialTokens specialTokens, std::int64_t sampleBegin);

  platform::MultiArray filterLogits(platform::MultiArray logits,
                                    const std::vector<std::int64_t>& tokens) override;

  const SpecialTokens& specialTokens() const { return specialTokens_; }
  std::int64_t sampleBegin() const { return sampleBegin_; }

 private:
  SpecialTokens specialTokens_;
  std::int64_t sampleBegin_;
  std::vector<std::vector<std::int64_t>> suppressTokenIndexes_;
};

}  // namespace susurra
