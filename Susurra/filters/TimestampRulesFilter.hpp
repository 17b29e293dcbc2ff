// The grammar of timestamp tokens: no "no timestamps" token, timestamps in pairs and never
// decreasing, and a forced timestamp when the timestamps together are more probable than
// any single text token (judged in half precision, strictly). Immutable; thread-safe.
#pragma once

#include <optional>

#include "Susurra/filters/LogitsFiltering.hpp"
#include "Susurra/tokenizer/SpecialTokens.hpp"

namespace susurra {

class TimestampRulesFilter : public LogitsFiltering {
 public:
  // `maxInitialTimestampIndex` is kept, not applied.
  TimestampRulesFilter(SpecialTokens specialTokens, std::int64_t sampleBegin,
                       std::optional<std::int64_t> maxInitialTimestampIndex, bool isModelMultilingual);

  platform::MultiArray filterLogits(platform::MultiArray logits,
                                    const std::vector<std::int64_t>& tokens) override;

  const SpecialTokens& specialTokens() const { return specialTokens_; }
  std::int64_t sampleBegin() const { return sampleBegin_; }
  std::optional<std::int64_t> maxInitialTimestampIndex() const { return maxInitialTimestampIndex_; }
  bool isModelMultilingual() const { return isModelMultilingual_; }

  // The first sampled position of `tokens`; none on a multilingual model whose first three
  // tokens hold no task token (the rules then do nothing).
  std::optional<std::int64_t> sampleBegin(const std::vector<std::int64_t>& tokens) const;

  // Whether the log-sum-exp of the timestamp log-probabilities is strictly above the best
  // other log-probability, both in half precision. False (logged) when the logits cannot be
  // read that way.
  static bool sumOfProbabilityOverTimestampsIsAboveAnyOtherToken(const platform::MultiArray& logits,
                                                                 std::int64_t timeTokenBegin);

 private:
  SpecialTokens specialTokens_;
  std::int64_t sampleBegin_;
  std::optional<std::int64_t> maxInitialTimestampIndex_;
  bool isModelMultilingual_;
};

}  // namespace susurra
