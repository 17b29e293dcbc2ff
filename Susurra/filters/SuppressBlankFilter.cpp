/*
 * Blocks two tokens at one position, using indexes prepared at construction.
 */
#include "Susurra/filters/SuppressBlankFilter.hpp"

#include "Tallow/ml/MultiArrayHelpers.hpp"

namespace susurra {

SuppressBlankFilter::SuppressBlankFilter(SpecialTokens specialTokens, std::int64_t sampleBegin)
    : specialTokens_(specialTokens),
      sampleBegin_(sampleBegin),
      suppressTokenIndexes_{{0, 0, specialTokens.whitespaceToken}, {0, 0, specialTokens.endToken}} {}

platform::MultiArray SuppressBlankFilter::filterLogits(platform::MultiArray logits,
                                                       const std::vector<std::int64_t>& tokens) {
  // Equality limits the mask to a single step: with sampleBegin 3, three tokens trigger it, but
  // two or four do not.
  if (static_cast<std::int64_t>(tokens.size()) == sampleBegin_) {
    tallow::fill(logits, suppressTokenIndexes_, platform::Float16{0xFC00});
  }
  return logits;
}

}  // namespace susurra
