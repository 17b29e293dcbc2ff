/*
 * Pins the numeric and text rules that recognition relies on: samples to encoder frames, language
 * codes to scripts, and token choice by script. The last two work together, since a language
 * yields a `Script` and `filterTopK` uses that script to pass over candidates whose text does not
 * match. The cases share no state and load no model; the vocabulary is a small map built in the
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/TokenLanguageFilter.hpp"
#include "Rivulet/core/Language.hpp"

namespace rivulet {
namespace {

TEST(ASRConstantsTest, FrameArithmetic) {
  // A partly filled frame counts as a whole one: 1281 samples need 2 frames of 1280, and 240000 /
  // 1280 = 187.5 becomes 188.
  const std::pair<std::int64_t, std::int64_t> frames[] = {
      {0, 0}, {1, 1}, {1280, 1}, {1281, 2}, {240000, 188}};
  for (const auto& [samples, expected] : frames)
    EXPECT_EQ(ASRConstants::calculateEncoderFrames(samples), expected);
  EXPECT_EQ(ASRConstants::minimumRequiredSamples(16000), 4800);
  // The size is in bytes: the marker U+2581 takes three in UTF-8.
  EXPECT_EQ(ASRConstants::sentencePieceWordBoundary.size(), 3u);
  EXPECT_EQ(ASRConstants::samplesPerEncoderFrame,
            ASRConstants::melHopSize * ASRConstants::encoderSubsampling);
}

TEST(LanguageTest, CodesAndScripts) {
  EXPECT_EQ(allLanguages().size(), 28u);
  EXPECT_EQ(allLanguages().front(), Language::english);
  EXPECT_EQ(allLanguages().back(), Language::greek);
  // The round trip also fails if two languages share a code, because one of them would come back
  // as the other.
  for (const Language language : allLanguages())
    EXPECT_EQ(languageFromRawValue(rawValue(language)), language);
  EXPECT_EQ(languageFromRawValue("sr"), Language::serbian);
  EXPECT_EQ(script(Language::serbian), Script::cyrillic);
  EXPECT_EQ(script(Language::greek), Script::greek);
  EXPECT_EQ(script(Language::bosnian), Script::latin);
  // Codes are matched case-sensitively, so a caller has to pass them in lower case.
  EXPECT_FALSE(languageFromRawValue("EN"));
  EXPECT_FALSE(languageFromRawValue("zh"));
}

TEST(TokenLanguageFilterTest, ScriptSets) {
  using TokenLanguageFilter::matches;
  EXPECT_TRUE(matches("\xCE\xAC\xE1\xBC\x80", Script::greek));  // U+03AC, U+1F00
  EXPECT_FALSE(matches("a", Script::greek));
  EXPECT_TRUE(matches("\xC3\xA9\xC3\x9F\xC5\x82\xCC\x81", Script::latin));  // é ß ł and a combining acute
  EXPECT_FALSE(matches("\xD1\x8F", Script::latin));                         // я
  EXPECT_TRUE(matches("\xD1\x8F 1!", Script::cyrillic));
  EXPECT_FALSE(matches("x", Script::cyrillic));
  // An empty text has no character to reject and fits each script, while a newline rules a text
  // out even beside a letter that would fit.
  for (const Script script : {Script::latin, Script::cyrillic, Script::greek}) {
    EXPECT_TRUE(matches("", script));
    EXPECT_FALSE(matches("a\n", script));
  }
}

TEST(TokenLanguageFilterTest, PicksTheBestCandidateInThePreferredScript) {
  const std::map<int, std::string> vocabulary{
      {10, "\xE2\x96\x81hello"},
      {20, "\xE2\x96\x81\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {30, "\xE2\x96\x81"},
      {40, "line\n"}};
  using TokenLanguageFilter::filterTopK;
  // The better-scored Latin token 10 is passed over, but it still counts in the softmax: token 20
  // gets e^1 / (e^2 + e^1), about 0.269, not 1.
  const auto cyrillic =
      filterTopK(std::vector{10, 20}, std::vector{2.0f, 1.0f}, vocabulary, Script::cyrillic);
  ASSERT_TRUE(cyrillic);
  EXPECT_EQ(cyrillic->tokenId, 20);
  EXPECT_NEAR(cyrillic->probability, std::exp(-1.0) / (1 + std::exp(-1.0)), 1e-6);
  const auto latin = filterTopK(std::vector{10, 20}, std::vector{2.0f, 1.0f}, vocabulary, Script::latin);
  EXPECT_EQ(latin->tokenId, 10);
  EXPECT_NEAR(latin->probability, 0.7311, 1e-4);

  // The bare word marker fits Latin too, so both candidates qualify with equal logits and the one
  // listed first wins.
  EXPECT_EQ(filterTopK(std::vector{10, 30}, std::vector{1.0f, 1.0f}, vocabulary, Script::latin)->tokenId,
            10);  // tie
  // Token 40 has the higher logit but its newline excludes it, which leaves the bare marker even
  // for Greek.
  EXPECT_EQ(filterTopK(std::vector{40, 30}, std::vector{5.0f, 1.0f}, vocabulary, Script::greek)->tokenId, 30);
  // Only as many candidates as there are logits.
  EXPECT_FALSE(filterTopK(std::vector{40, 41, 20}, std::vector{1.0f, 2.0f}, vocabulary, Script::cyrillic));
  // Ids without a vocabulary entry are skipped, so no candidate is left.
  EXPECT_FALSE(filterTopK(std::vector{1, 2}, std::vector{1.0f, 2.0f}, vocabulary, Script::latin));
  EXPECT_FALSE(filterTopK(std::vector<int>{}, std::vector<float>{}, vocabulary, Script::latin));
  // An infinite logit on the rejected candidate leaves the chosen one a share of exactly 0; a
  // plain softmax would divide infinity by infinity and risk NaN.
  const auto infinite =
      filterTopK(std::vector{10, 20}, std::vector{1.0f, INFINITY}, vocabulary, Script::latin);
  EXPECT_EQ(*infinite, (TokenLanguageFilter::Choice{10, 0.0f}));
}

}  // namespace
}  // namespace rivulet
