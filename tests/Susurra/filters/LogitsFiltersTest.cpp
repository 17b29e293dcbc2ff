/*
 * Checks filters that steer decoding by setting the logits of forbidden tokens to minus infinity.
 * Each test feeds a filter a full-vocabulary array and the tokens decoded so far, then compares
 * the masked ids with the expected ones. The timestamp rules get the most cases, since they depend
 * on the previous tokens and also on how the summed timestamp probability compares with the text
 * tokens.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Susurra/filters/LanguageLogitsFilter.hpp"
#include "Susurra/filters/SuppressBlankFilter.hpp"
#include "Susurra/filters/SuppressTokensFilter.hpp"
#include "Susurra/filters/TimestampRulesFilter.hpp"
#include "Tallow/core/Logging.hpp"
#include "tests/Susurra/support/FakeWhisperTokenizer.hpp"

namespace susurra {
namespace {

using platform::Float16;
using platform::MultiArray;
using platform::MultiArrayDataType;

constexpr std::int64_t kVocabulary = 51865;
const SpecialTokens kSpecial;
// These ids must agree with the defaults in kSpecial, which the filters work from. The checks
// treat ids below kEot as text and ids from kT0 to the end as timestamps, 51865 - 50364 = 1501 of
// them.
constexpr std::int64_t kSot = 50258, kEot = 50257, kTranscribe = 50359, kT0 = 50364, kEnglish = 50259;

MultiArray zeroLogits() { return MultiArray({1, 1, kVocabulary}, MultiArrayDataType::float16); }

// Positive infinity does not count as masked.
bool masked(const MultiArray& logits, std::int64_t id) {
  return std::isinf(logits.value(id)) && logits.value(id) < 0;
}

// Covers the half-open range from `from` up to but not including `to`, in ascending order, so
// results can be compared directly with sorted lists.
std::vector<std::int64_t> maskedIds(const MultiArray& logits, std::int64_t from = 0,
                                    std::int64_t to = kVocabulary) {
  std::vector<std::int64_t> ids;
  for (std::int64_t id = from; id < to; ++id) {
    if (masked(logits, id)) ids.push_back(id);
  }
  return ids;
}

TEST(LogitsFiltersTest, SuppressTokensMasksItsListEveryStepAndSkipsNegativeIds) {
  std::vector<std::string> lines;
  tallow::Logging::updateLogLevel(tallow::Logging::LogLevel::debug);
  // The callback holds a reference to the local `lines`, so it has to be removed before the test
  // ends. Removing it right after construction also limits the count to what the constructor logs,
  // here one line.
  tallow::Logging::updateCallback([&](const std::string& line) { lines.push_back(line); });
  SuppressTokensFilter filter({-1, 220});
  tallow::Logging::updateCallback(nullptr);
  tallow::Logging::updateLogLevel(tallow::Logging::LogLevel::none);
  EXPECT_EQ(lines.size(), 1u);
  auto logits = filter.filterLogits(zeroLogits(), {kSot});
  EXPECT_EQ(maskedIds(logits), std::vector<std::int64_t>{220});
  // 0xFC00 is minus infinity in half precision, so this checks the stored bits and not just the
  // converted value.
  EXPECT_EQ(logits.data<Float16>()[220].bits, 0xFC00);
}

TEST(LogitsFiltersTest, SuppressBlankActsAtTheFirstSampledPositionOnly) {
  // With a start of 2, a prefix of two tokens is the first sampled position and gets masked, while
  // three tokens are already past it.
  SuppressBlankFilter filter(kSpecial, 2);
  EXPECT_EQ(maskedIds(filter.filterLogits(zeroLogits(), {kSot, kT0})),
            (std::vector<std::int64_t>{220, kEot}));
  EXPECT_TRUE(maskedIds(filter.filterLogits(zeroLogits(), {kSot, kT0, 5})).empty());
}

TEST(LogitsFiltersTest, LanguageFilterLeavesOnlyLanguageTokens) {
  const test::FakeWhisperTokenizer tokenizer;
  LanguageLogitsFilter filter(tokenizer.allLanguageTokens(), kVocabulary, 0);
  const auto logits = filter.filterLogits(zeroLogits(), {kSot});
  // The count alone could hide a swapped id. Together with the loop below it proves that exactly
  // the other ids are masked.
  EXPECT_EQ(maskedIds(logits).size(),
            static_cast<std::size_t>(kVocabulary) - tokenizer.allLanguageTokens().size());
  for (const auto id : tokenizer.allLanguageTokens()) EXPECT_FALSE(masked(logits, id));
}

struct TimestampCase {
  const char* name;
  bool multilingual;
  std::int64_t sampleBegin;
  std::vector<std::int64_t> tokens;
  // Masked ranges expected among text (below eot) and timestamps (from kT0).
  bool textMasked;
  // Exclusive bound: kT0 + 4 means kT0 to kT0 + 3 are masked. Not read when allTimestampsMasked is
  // set.
  std::int64_t timestampsMaskedBelow;  // kT0 when no timestamp is masked
  bool allTimestampsMasked;
};

TEST(LogitsFiltersTest, TimestampRulesKeepTimestampsPairedAndIncreasing) {
  const std::vector<TimestampCase> cases = {
      {"first sampled position", false, 2, {kSot, kT0}, false, kT0, false},
      {"text then timestamp: a timestamp or end must follow, not earlier",
       false,
       2,
       {kSot, kT0, 5, kT0 + 7},
       true,
       kT0 + 7,
       false},
      {"two timestamps: text must follow", false, 2, {kSot, kT0, 5, kT0 + 7, kT0 + 7}, false, kT0, true},
      {"timestamp then text: later timestamps only",
       false,
       2,
       {kSot, kT0, kT0 + 3, 5},
       false,
       kT0 + 4,
       false},
      {"multilingual: the task token sets the start",
       true,
       3,
       {kSot, kEnglish, kTranscribe, 5, kT0 + 9},
       true,
       kT0 + 9,
       false},
  };
  // After text and a timestamp, the same time stays allowed (bound kT0 + 7), because it may close
  // the pair. After a closed timestamp and text, the next must be strictly later: kT0 + 3 gives a
  // bound of kT0 + 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimestampRulesFilter filter(kSpecial, c.sampleBegin, std::nullopt, c.multilingual);
    auto likelyText = zeroLogits();
    likelyText.setValue(100, 20);  // text outweighs the timestamps: no timestamp is forced
    const auto logits = filter.filterLogits(likelyText, c.tokens);
    EXPECT_TRUE(masked(logits, kSpecial.noTimestampsToken));
    // The range stops before kEot, so the end token is not part of this count.
    EXPECT_EQ(maskedIds(logits, 0, kEot).size(), c.textMasked ? static_cast<std::size_t>(kEot) : 0u);
    if (c.allTimestampsMasked) {
      EXPECT_EQ(maskedIds(logits, kT0).size(), static_cast<std::size_t>(kVocabulary - kT0));
    } else {
      EXPECT_EQ(maskedIds(logits, kT0), [&] {
        std::vector<std::int64_t> ids;
        for (std::int64_t id = kT0; id < c.timestampsMaskedBelow; ++id) ids.push_back(id);
        return ids;
      }());
    }
  }
  // Without a task token among the first three, the rules do nothing.
  TimestampRulesFilter multilingual(kSpecial, 3, std::nullopt, true);
  // The zero logits make this strict: if the rules ran, 1501 timestamps at 0 would outweigh the
  // text and mask it.
  EXPECT_TRUE(maskedIds(multilingual.filterLogits(zeroLogits(), {50361, 7, kSot, kEnglish})).empty());
}

TEST(LogitsFiltersTest, ATimestampIsForcedOnlyWhenTimestampsStrictlyOutweighEveryTextToken) {
  // All 1501 timestamps at logit 0 sum to log(1501) ≈ 7.31 over one text token at logit t.
  struct Case {
    float textLogit;
    bool forced;
  };
  for (const Case c : {Case{6.0f, true}, Case{8.0f, false}}) {
    auto logits = zeroLogits();
    // Pushes every non-timestamp id far down, still within half-precision range, so token 100 is
    // the one text rival. At 6.0 it loses to 7.31 and is masked; at 8.0 it wins and stays.
    for (std::int64_t id = 0; id < kT0; ++id) logits.setValue(id, -30000);
    logits.setValue(100, c.textLogit);
    TimestampRulesFilter filter(kSpecial, 1, std::nullopt, false);
    const auto filtered = filter.filterLogits(logits, {kSot});
    EXPECT_EQ(masked(filtered, 100), c.forced) << c.textLogit;
  }
  // Equal halves are not above one another: log(2) of two equal timestamps against a text
  // token at exactly that half value.
  auto tie = MultiArray({1, 1, 4}, MultiArrayDataType::float16);
  const float half = Float16::fromFloat(std::log(2.0f)).toFloat();
  tie.setValue(0, half);
  EXPECT_FALSE(TimestampRulesFilter::sumOfProbabilityOverTimestampsIsAboveAnyOtherToken(tie, 2));
  // Id 1 is still 0, so the highest text logit is now 0, which is below 0.693.
  tie.setValue(0, -1.0f);
  EXPECT_TRUE(TimestampRulesFilter::sumOfProbabilityOverTimestampsIsAboveAnyOtherToken(tie, 2));
}

}  // namespace
}  // namespace susurra
