/*
 * Checks how settings are read from environment variables and how the rescorer's weight depends on
 * term length. The integer, float and boolean readers return an empty optional for text they
 * cannot accept as a whole, and the configuration built from them then falls back to its defaults.
 * The remaining tests cover the similarity tiers by vocabulary size and the arithmetic of the
 * adaptive weight.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "Rivulet/vocabulary/ContextBiasingConstants.hpp"
#include "Rivulet/vocabulary/VocabularyRescorerConfig.hpp"
#include "tests/support/ScopedEnvironment.hpp"

namespace rivulet {
namespace {

namespace constants = ContextBiasingConstants;
constexpr const char* kVariable = "RIVL_TEST_VALUE";

TEST(ContextBiasingConstantsTest, IntegersMustBeWholeSignedDecimals) {
  // Both ends of the 64-bit range are accepted. The 20-digit value overflows and is refused rather
  // than clamped, so a caller sees it just like an unset variable.
  const std::pair<std::optional<std::string>, std::optional<std::int64_t>> cases[] = {
      {"4", 4},
      {"+4", 4},
      {"-12", -12},
      {" 4", std::nullopt},
      {"4 ", std::nullopt},
      {"4.0", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"12345678901234567890", std::nullopt},
      {std::nullopt, std::nullopt}};
  for (const auto& [value, expected] : cases) {
    testing_support::ScopedEnvironment environment;
    environment.set(kVariable, value);
    EXPECT_EQ(constants::envInt(kVariable), expected) << value.value_or("<unset>");
  }
}

TEST(ContextBiasingConstantsTest, FloatsMustBeConsumedWhole) {
  // Hexadecimal floats count as numbers: 0x1p1 is 1 times 2 to the power 1, or 2. The standard
  // strtof skips leading white space, so " 3" and a tab before 3 are refused by a rule of their
  // own.
  const std::pair<std::string, std::optional<float>> cases[] = {
      {"1.5", 1.5f},        {"1e0", 1.0f},        {"-0.25", -0.25f},     {"0x1p1", 2.0f},
      {"2x", std::nullopt}, {" 3", std::nullopt}, {"\t3", std::nullopt}, {"3 ", std::nullopt},
      {"", std::nullopt},   {"abc", std::nullopt}};
  for (const auto& [value, expected] : cases) {
    testing_support::ScopedEnvironment environment;
    environment.set(kVariable, value);
    EXPECT_EQ(constants::envFloat(kVariable), expected) << value;
  }
  testing_support::ScopedEnvironment environment;
  environment.set(kVariable, "inf");
  // Infinity parses as a valid float, so code that uses the value cannot assume it is finite.
  EXPECT_TRUE(std::isinf(*constants::envFloat(kVariable)));
}

TEST(ContextBiasingConstantsTest, BooleansIgnoreLetterCaseButNotBlanks) {
  // An unknown word such as "disabled" gives no value, which differs from false: the caller's
  // default then applies, even when that default is true.
  const std::pair<std::string, std::optional<bool>> cases[] = {
      {"1", true},        {"TRUE", true},         {"Yes", true},
      {"on", true},       {"0", false},           {"False", false},
      {"No", false},      {"OFF", false},         {"disabled", std::nullopt},
      {"", std::nullopt}, {" true", std::nullopt}};
  for (const auto& [value, expected] : cases) {
    testing_support::ScopedEnvironment environment;
    environment.set(kVariable, value);
    EXPECT_EQ(constants::envBool(kVariable), expected) << value;
  }
}

TEST(ContextBiasingConstantsTest, OverridesFallBackToTheirDefaults) {
  struct Case {
    const char* pivot;
    const char* exponent;
    // Optional, unlike the other inputs, so that a case can leave this variable unset as well as
    // give it bad text.
    std::optional<std::string> minSimilarity;
    const char* multiWordMinSimilarity;
    const char* rescue;
    std::int64_t wantPivot;
    float wantExponent;
    float wantMinSimilarity;
    float wantMultiWordMinSimilarity;
    bool wantRescue;
  };
  const Case cases[] = {
      {"+4", "1.5", "0.3", "0.5", "off", 4, 1.5f, 0.3f, 0.5f, false},
      // Not whole, padded, unset, not a number and not a known switch word: the defaults.
      {"4.0", " 3", std::nullopt, "x", "disabled", 1, 2.0f, 0.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    testing_support::ScopedEnvironment environment;
    environment.set("RIVL_CBW_TAPER_PIVOT", c.pivot).set("RIVL_CBW_TAPER_EXP", c.exponent);
    environment.set("RIVL_SPOTTER_MIN_SIM", c.minSimilarity)
        .set("RIVL_SPOTTER_MIN_SIM_MULTI", c.multiWordMinSimilarity);
    environment.set("RIVL_SPOTTER_RESCUE", c.rescue);
    // Must come after the variables are set, because the configuration takes its values from the
    // environment during this call.
    const auto config = VocabularyRescorerConfig::fromEnvironment();
    EXPECT_EQ(config.shortTermCbwTaperPivot, c.wantPivot) << c.pivot;
    EXPECT_EQ(config.shortTermCbwTaperExponent, c.wantExponent) << c.exponent;
    EXPECT_EQ(config.spotterRescueMinSimilarity, c.wantMinSimilarity) << c.minSimilarity.value_or("unset");
    EXPECT_EQ(config.spotterRescueMultiWordMinSimilarity, c.wantMultiWordMinSimilarity)
        << c.multiWordMinSimilarity;
    EXPECT_EQ(config.spotterRescueEnabled, c.wantRescue) << c.rescue;
    // None of the variables above touches these two settings, so they hold in both cases.
    EXPECT_TRUE(config.useAdaptiveThresholds);
    EXPECT_EQ(config.referenceTokenCount, 3);
  }
}

TEST(ContextBiasingConstantsTest, VocabularySizeTiersCompareWithGreaterThan) {
  // A tier starts one above its bound: 10 terms still get 0.50 and 11 get 0.55, then 100 stay at
  // 0.55 and 101 get 0.60. The weight is 4.5 in each tier.
  const std::pair<std::int64_t, float> cases[] = {
      {0, 0.50f}, {10, 0.50f}, {11, 0.55f}, {100, 0.55f}, {101, 0.60f}};
  for (const auto& [size, similarity] : cases) {
    EXPECT_EQ(constants::rescorerConfig(size).minSimilarity, similarity) << size;
    EXPECT_EQ(constants::rescorerConfig(size).cbw, 4.5f) << size;
  }
}

TEST(VocabularyRescorerConfigTest, AdaptiveWeightGrowsWithLongTermsAndTapersShortOnes) {
  VocabularyRescorerConfig plain;  // the defaults without environment
  // Up to the reference count of 3 tokens the weight is unchanged. Beyond it, the factor is 1 +
  // 0.3 * log2(tokens / 3): 6 tokens give 3 * 1.3 = 3.9, and 12 give 3 * 1.6 = 4.8.
  const std::pair<std::int64_t, float> growth[] = {{0, 3.0f}, {1, 3.0f}, {2, 3.0f},
                                                   {3, 3.0f}, {6, 3.9f}, {12, 4.8f}};
  for (const auto& [tokens, weight] : growth)
    EXPECT_NEAR(plain.adaptiveCbw(3.0f, tokens), weight, 1e-5) << tokens;

  VocabularyRescorerConfig tapered;
  tapered.shortTermCbwTaperPivot = 4;
  tapered.shortTermCbwTaperExponent = 2.0f;
  // Below the pivot the weight is scaled by (tokens / pivot) to the exponent: 3 * (2/4)^2 = 0.75.
  // Zero tokens give 3 * (1/4)^2 = 0.1875. At the pivot itself the taper stops and the growth rule
  // applies.
  EXPECT_NEAR(tapered.adaptiveCbw(3.0f, 2), 0.75f, 1e-6);
  EXPECT_NEAR(tapered.adaptiveCbw(3.0f, 0), 0.1875f, 1e-6);  // counted as one token
  EXPECT_NEAR(tapered.adaptiveCbw(3.0f, 4), 3.0f * (1 + 0.3f * std::log2(4.0f / 3.0f)), 1e-5);

  VocabularyRescorerConfig fixed;
  fixed.useAdaptiveThresholds = false;
  fixed.shortTermCbwTaperPivot = 4;
  // Turning adaptive thresholds off disables the taper as well as the growth, so the pivot of 4
  // has no effect on 1 or 3 tokens.
  for (const std::int64_t tokens : {0, 1, 3, 12}) EXPECT_EQ(fixed.adaptiveCbw(3.0f, tokens), 3.0f);
}

}  // namespace
}  // namespace rivulet
