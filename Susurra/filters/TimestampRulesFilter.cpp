/*
 * Enforces the timestamp grammar on one step's logits by overwriting forbidden ids with minus
 * infinity. filterLogits first finds where sampling began, then derives the allowed ids from the
 * last two sampled tokens and the latest timestamp, and finally compares the total timestamp
 * probability with the best single text token. That comparison reads the array the earlier masks
 * have already changed, so the order of the steps matters. No state is kept between calls;
 * everything is worked out again from the token list.
 */
#include "Susurra/filters/TimestampRulesFilter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Tallow/core/Logging.hpp"
#include "Tallow/ml/MultiArrayHelpers.hpp"
#include "platform/ml/Float16Reductions.hpp"

namespace susurra {
namespace {

constexpr platform::Float16 kMasked{0xFC00};

// Masks ids [from, to) of a [1, 1, V] array, bounded by the vocabulary.
void maskRange(platform::MultiArray& logits, std::int64_t from, std::int64_t to) {
  // Clamping `to` against the clamped `from` turns a reversed range into an empty one. With 100
  // ids, [90, 120) becomes [90, 100) and [120, 110) becomes [100, 100), which masks nothing.
  const std::int64_t size = logits.shape()[2];
  from = std::clamp<std::int64_t>(from, 0, size);
  to = std::clamp<std::int64_t>(to, from, size);
  tallow::fillLastDimension(logits, from, to, kMasked);
}

// The round trip through half precision drops the extra bits, so both sides of the later
// comparison carry the same rounding.
float toHalf(double value) { return platform::Float16::fromFloat(static_cast<float>(value)).toFloat(); }

}  // namespace

TimestampRulesFilter::TimestampRulesFilter(SpecialTokens specialTokens, std::int64_t sampleBegin,
                                           std::optional<std::int64_t> maxInitialTimestampIndex,
                                           bool isModelMultilingual)
    : specialTokens_(specialTokens),
      sampleBegin_(sampleBegin),
      maxInitialTimestampIndex_(maxInitialTimestampIndex),
      isModelMultilingual_(isModelMultilingual) {}

std::optional<std::int64_t> TimestampRulesFilter::sampleBegin(const std::vector<std::int64_t>& tokens) const {
  if (!isModelMultilingual_) return sampleBegin_;
  const std::size_t look = std::min<std::size_t>(3, tokens.size());
  for (std::size_t p = 0; p < look; ++p) {
    if (tokens[p] == specialTokens_.transcribeToken || tokens[p] == specialTokens_.translateToken) {
      // Sampling starts right after the task token, but never before the configured position: a
      // task token at index 2 with sampleBegin_ 1 gives 3, and with sampleBegin_ 4 gives 4.
      return std::max<std::int64_t>(sampleBegin_, static_cast<std::int64_t>(p) + 1);
    }
  }
  return std::nullopt;
}

platform::MultiArray TimestampRulesFilter::filterLogits(platform::MultiArray logits,
                                                        const std::vector<std::int64_t>& tokens) {
  const auto begin = sampleBegin(tokens);
  const auto count = static_cast<std::int64_t>(tokens.size());
  // While the prompt is still being fed the logits pass through untouched; at count == *begin the
  // first sampled token is due and the rules start to apply.
  if (!begin || count < *begin) return logits;
  if (logits.rank() != 3 || logits.dataType() != platform::MultiArrayDataType::float16) return logits;
  const std::int64_t timeBegin = specialTokens_.timeTokenBegin;
  tallow::fill(logits, {{0, 0, specialTokens_.noTimestampsToken}}, kMasked);

  if (count > *begin) {
    const std::int64_t sampled = count - *begin;
    const bool lastWasTimestamp = tokens.back() >= timeBegin;
    // A lone sampled token counts as following a timestamp, so an opening timestamp must be
    // followed by text instead of a second timestamp.
    const bool penultimateWasTimestamp = sampled < 2 || tokens[tokens.size() - 2] >= timeBegin;
    if (lastWasTimestamp && penultimateWasTimestamp) maskRange(logits, timeBegin, logits.shape()[2]);
    // Text followed by one timestamp leaves the pair half open. Ids below endToken are masked, so
    // the next token can be the matching timestamp or the end token.
    if (lastWasTimestamp && !penultimateWasTimestamp) maskRange(logits, 0, specialTokens_.endToken);

    std::optional<std::int64_t> lastTimestamp;
    for (std::int64_t i = *begin; i < count; ++i) {
      if (tokens[i] >= timeBegin) lastTimestamp = tokens[i];
    }
    if (lastTimestamp) {
      // With timeBegin 100 and latest timestamp 105, a half-open pair masks [100, 105), so 105 may
      // repeat to complete it. Otherwise [100, 106) is masked and the next timestamp must be later
      // than 105.
      const std::int64_t upper =
          lastWasTimestamp && !penultimateWasTimestamp ? *lastTimestamp : *lastTimestamp + 1;
      maskRange(logits, timeBegin, upper);
    }
  }
  // This runs last so that masked ids carry no probability. After a completed pair every timestamp
  // is masked, the sum cannot win and text stays available.
  if (sumOfProbabilityOverTimestampsIsAboveAnyOtherToken(logits, timeBegin)) maskRange(logits, 0, timeBegin);
  return logits;
}

bool TimestampRulesFilter::sumOfProbabilityOverTimestampsIsAboveAnyOtherToken(
    const platform::MultiArray& logits, std::int64_t timeTokenBegin) {
  if (logits.dataType() != platform::MultiArrayDataType::float16 || !logits.isContiguous() ||
      logits.rank() != 3) {
    tallow::Logging::error("Cannot create `logprobsInputDescriptor`");
    return false;
  }
  const std::int64_t count = logits.count();
  const std::int64_t offset = tallow::linearOffset(logits, {0, 0, timeTokenBegin});
  // Both sides need at least one entry: offset 0 would leave no text tokens, and an offset at or
  // past count no timestamps.
  if (offset <= 0 || offset >= count) {
    tallow::Logging::error(offset >= count ? "Cannot create `logSumExpInputDescriptor`"
                                           : "Cannot create `maxTextTokenLogProbInputDescriptor`");
    return false;
  }
  const auto* data = logits.data<platform::Float16>();
  // Log-softmax of the whole vector, each value stored in half precision.
  const float textMaximum = platform::largestHalf(data, offset).value;
  const float maximum = std::max(textMaximum, platform::largestHalf(data + offset, count - offset).value);
  // If every id is masked the maximum is minus infinity and no distribution can be formed, so no
  // timestamp is forced.
  if (!std::isfinite(maximum)) return false;
  const double logSum = std::log(platform::sumOfExponentials(data, count, maximum));
  auto logProb = [&](float value) { return toHalf(static_cast<double>(value - maximum) - logSum); };

  // Log-sum-exp of the timestamp log-probabilities, stored in half precision.
  std::vector<float> timestamps(static_cast<std::size_t>(count - offset));
  float timestampMax = -std::numeric_limits<float>::infinity();
  for (std::int64_t i = offset; i < count; ++i) {
    timestamps[static_cast<std::size_t>(i - offset)] = logProb(data[i].toFloat());
    timestampMax = std::max(timestampMax, timestamps[static_cast<std::size_t>(i - offset)]);
  }
  float timestampLogProb = timestampMax;
  // When all timestamps are masked, subtracting the maximum would be infinity minus infinity,
  // which is NaN. Skipping the sum keeps minus infinity, which loses to any text value.
  if (std::isfinite(timestampMax)) {
    double timestampSum = 0;
    for (const float value : timestamps) timestampSum += std::exp(static_cast<double>(value - timestampMax));
    timestampLogProb = toHalf(timestampMax + std::log(timestampSum));
  }
  // Rounding to half keeps order, so the best rounded text value is the rounded best one.
  const float bestText = logProb(textMaximum);
  // Two timestamps at 0.3 each beat a text token at 0.4, since 0.6 is larger, although neither
  // would win alone. A tie keeps the text tokens.
  return timestampLogProb > bestText;
}

}  // namespace susurra
