// The language hint's rules inside the decoder: script filter and French blocklist.
#include <gtest/gtest.h>

#include <cmath>

#include "Rivulet/asr/parakeet/tdt/TdtDecoderV3.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtLanguageRules.hpp"
#include "tests/support/parakeet/ParakeetFakeModels.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace rivulet {
namespace {

// No piece in kVocabulary has this id, so a rule given the blank finds no text for it.
constexpr std::int64_t kBlank = 8192;
// Ids 10, 20 and 506 are Latin, 11, 12 and 21 are Cyrillic, and 13 and 14 contain no letters. Id
// 506 must stay a member of the English blocklist, because that rule receives ids.
const Vocabulary kVocabulary{{10, "\u2581privet"},
                             {11, "\u2581\u043f\u0440\u0438\u0432\u0435\u0442"},
                             {12, "\u2581\u0434\u0430"},
                             {13, "\u2581"},
                             {14, "42,"},
                             {506, "\u2581the"},
                             {20, "\u2581le"},
                             {21, "\u2581\u043b\u0435"}};

// Subtracting the largest logit first makes the biggest exponential 1, so large logits cannot
// overflow. The sum covers every candidate, including those the rule rejects. For picked 2 among
// {3, 1, 2} this is e^-1 / (1 + e^-2 + e^-1), about 0.245. The logits must not be empty, since the
// maximum is dereferenced.
float softmax(float picked, std::vector<float> logits) {
  const float largest = *std::max_element(logits.begin(), logits.end());
  double sum = 0;
  for (float logit : logits) sum += std::exp(logit - largest);
  return static_cast<float>(std::exp(picked - largest) / sum);
}

TEST(TdtLanguageRulesTest, ScriptFilterPicksTheBestCandidateInTheHintsScript) {
  struct Case {
    std::int64_t token;
    std::vector<std::int64_t> ids;
    std::vector<float> logits;
    std::int64_t expected;
  };
  // In the first row 12 precedes 11 but has the lower logit, so taking the first Cyrillic
  // candidate instead of the best one would fail.
  const Case cases[] = {
      {10, {10, 12, 11}, {3.0f, 1.0f, 2.0f}, 11},  // Latin piece: best Cyrillic candidate
      {10, {10, 14}, {3.0f, 1.0f}, 14},            // digits and punctuation suit every script
      {10, {10, 20}, {3.0f, 1.0f}, 10},            // no Cyrillic candidate: unchanged
      {13, {11}, {1.0f}, 13},                      // a lone word mark is never replaced
      {14, {11}, {1.0f}, 14},
      {kBlank, {11}, {1.0f}, kBlank},
  };
  for (const Case& c : cases) {
    // The filter changes token and score in place, so each row works on copies and c.token stays
    // available for comparison.
    std::int64_t token = c.token;
    float score = 0.9f;
    TdtLanguageRules::tokenLanguageFilter(token, score, c.ids, c.logits, Language::russian, &kVocabulary,
                                          kBlank);
    EXPECT_EQ(token, c.expected) << c.token;
    if (token != c.token) {
      // The position in ids is also the index into logits, as the two lists run in parallel.
      const auto picked = std::find(c.ids.begin(), c.ids.end(), token) - c.ids.begin();
      EXPECT_FLOAT_EQ(score, softmax(c.logits[static_cast<std::size_t>(picked)], c.logits));
    } else {
      EXPECT_FLOAT_EQ(score, 0.9f);
    }
  }
  // With no top-K lists there is nothing to swap in, so even a Latin piece stays under a Russian
  // hint.
  std::int64_t token = 10;
  float score = 0.9f;
  TdtLanguageRules::tokenLanguageFilter(token, score, std::nullopt, std::nullopt, Language::russian,
                                        &kVocabulary, kBlank);
  EXPECT_EQ(token, 10);
}

TEST(TdtLanguageRulesTest, FrenchHintReplacesBlocklistedEnglishWords) {
  std::int64_t token = 506;
  float score = 0.9f;
  // Candidate 21 outranks 20 but is Cyrillic, so the choice falls to the third entry. Its score
  // becomes e^-2 / (1 + e^-1 + e^-2), about 0.09.
  TdtLanguageRules::applyEnglishBlocklist(token, score, {506, 21, 20}, {4.0f, 3.0f, 2.0f}, kVocabulary,
                                          kBlank);
  EXPECT_EQ(token, 20) << "the Cyrillic candidate is not Latin";
  EXPECT_FLOAT_EQ(score, softmax(2.0f, {4.0f, 3.0f, 2.0f}));

  // The first call overwrote both variables, so they are set again.
  token = 506;
  score = 0.9f;
  // The list now offers the blocklisted word itself, a Cyrillic piece and the blank, and none of
  // these may replace it.
  TdtLanguageRules::applyEnglishBlocklist(token, score, {506, 21, kBlank}, {4.0f, 3.0f, 2.0f}, kVocabulary,
                                          kBlank);
  EXPECT_EQ(token, 506) << "no acceptable candidate keeps the word";
  EXPECT_EQ(TdtLanguageRules::englishBlocklistIds().size(), 44u);
}

TEST(TdtLanguageRulesTest, DecodingAppliesTheRulesOnlyWithAHint) {
  auto joint = testing_support::parakeet::makeFakeJoint([](std::int64_t frame, std::int64_t lastFed) {
    // The token is offered only while the blank was the last token fed. Once 10 or 11 has been
    // emitted the joint answers blank, so each decode yields one token.
    if (frame == 1 && lastFed == kBlank) {
      return testing_support::parakeet::JointAnswer{10, 1, 0.9f, std::vector<std::int64_t>{10, 11},
                                                    std::vector<float>{2, 1}};
    }
    return testing_support::parakeet::JointAnswer{kBlank, 1};
  });
  auto decoderModel = testing_support::parakeet::makeFakeDecoder();
  for (const auto language : {std::optional<Language>{}, std::optional<Language>{Language::russian}}) {
    // Each pass needs a new state, because a last token left from the previous pass could keep the
    // fake joint from offering its token.
    TdtDecoderState state(2);
    TdtDecoderV3 decoder(ASRConfig::defaultConfig());
    const TdtHypothesis hypothesis =
        decoder.decodeWithTimings(testing_support::parakeet::frameIndexEncoderOutput(4), 4, 4, *decoderModel,
                                  *joint, state, {}, language, &kVocabulary);
    // Without a hint the joint's own choice, 10, stands. The Russian hint rejects it as Latin and
    // takes 11 from the top-K list.
    EXPECT_EQ(hypothesis.ySequence, std::vector<std::int64_t>{language ? 11 : 10});
  }
}

}  // namespace
}  // namespace rivulet
