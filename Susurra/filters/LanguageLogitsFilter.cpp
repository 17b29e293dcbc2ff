/*
 * Restricts scores to language tokens by overwriting the rest, using an index list built once.
 */
#include "Susurra/filters/LanguageLogitsFilter.hpp"

#include "Tallow/ml/MultiArrayHelpers.hpp"

namespace susurra {

LanguageLogitsFilter::LanguageLogitsFilter(std::set<std::int64_t> allLanguageTokens, std::int64_t logitsDim,
                                           std::int64_t sampleBegin)
    : allLanguageTokens_(std::move(allLanguageTokens)), logitsDim_(logitsDim), sampleBegin_(sampleBegin) {
  // With logitsDim 5 and language tokens {2, 3}, the list holds {0, 0, 0}, {0, 0, 1} and {0, 0,
  // 4}.
  for (std::int64_t id = 0; id < logitsDim_; ++id) {
    if (!allLanguageTokens_.contains(id)) nonLanguageTokenIndexes_.push_back({0, 0, id});
  }
}

platform::MultiArray LanguageLogitsFilter::filterLogits(platform::MultiArray logits,
                                                        const std::vector<std::int64_t>& tokens) {
  // Applies from sampleBegin onwards; shorter token lists leave the scores untouched.
  if (static_cast<std::int64_t>(tokens.size()) >= sampleBegin_) {
    tallow::fill(logits, nonLanguageTokenIndexes_, platform::Float16{0xFC00});
  }
  return logits;
}

}  // namespace susurra
