/*
 * Pins down the model lineup as data: which ids it answers to, what its texts claim and how its
 * ratings are read. A lookup gives an optional, empty for an id outside the lineup, while the
 * evaluation ids are a separate set that may name such models. The guidance texts are searched for
 * phrases, and one claim is also run through the normalizer.
 */
#include <gtest/gtest.h>

#include "Quedra/speech/SupportedModels.hpp"
#include "Rivulet/text/TextNormalizer.hpp"

namespace quedra {
namespace {

TEST(SupportedModelsTest, LineupLookupIsExact) {
  ASSERT_EQ(SupportedModels::all().size(), 2u);
  const auto parakeet = SupportedModels::model("parakeet-tdt-0.6b-v3");
  // Asserted, since the next lines dereference the optional and must not run when it is empty.
  ASSERT_TRUE(parakeet);
  EXPECT_EQ(parakeet->title, "Parakeet v3 \u00B7 fast \u00B7 recommended");
  EXPECT_EQ(parakeet->speedRating, SpeedRating::fast);
  EXPECT_EQ(parakeet->accuracyRating, AccuracyRating::high);
  const auto turbo = SupportedModels::model("openai_whisper-large-v3-v20240930_turbo");
  ASSERT_TRUE(turbo);
  EXPECT_EQ(turbo->speedRating, SpeedRating::balanced);
  EXPECT_EQ(turbo->accuracyRating, AccuracyRating::balanced);
  // Each misses differently: a capital letter, a leading space, nothing at all, and an evaluation
  // id outside the lineup.
  for (const char* id : {"Parakeet-tdt-0.6b-v3", " parakeet-tdt-0.6b-v3", "", "openai_whisper-tiny.en"}) {
    EXPECT_FALSE(SupportedModels::isSupported(id)) << id;
    EXPECT_FALSE(SupportedModels::model(id)) << id;
  }
  EXPECT_EQ(SupportedModels::evaluationIDs().size(), 7u);
  EXPECT_TRUE(SupportedModels::evaluationIDs().count("openai_whisper-tiny.en"));
}

// The Models page's figures are this build's: measured on the processor they name, no other
// computer's hardware, and what they say of numbers is what the normalizer does.
TEST(SupportedModelsTest, GuidanceSpeaksOfThisBuildAndNoOtherComputer) {
  for (const auto& model : SupportedModels::all()) {
    SCOPED_TRACE(model.id);
    EXPECT_NE(model.speed.find("AMD EPYC with AVX2"), std::string::npos) << model.speed;
    // The search is case-sensitive and ignores word boundaries, so Mac would also reject a text
    // containing Machine.
    for (const std::string* line : {&model.downloadSize, &model.memoryCost, &model.speed, &model.tendencies})
      for (const char* elsewhere : {"Apple", "M4", "Mac", "Neural Engine", "48 GB"})
        EXPECT_EQ(line->find(elsewhere), std::string::npos) << *line;
    // What the download fetches and what stays on disk once it is converted.
    EXPECT_NE(model.downloadSize.find("one-time download, converted into"), std::string::npos);
    EXPECT_NE(model.downloadSize.find("on disk"), std::string::npos);
  }
  const auto parakeet = SupportedModels::model("parakeet-tdt-0.6b-v3");
  const std::string example = "\u201Cten of clubs\u201D \u2192 \u201C10 of clubs\u201D";
  EXPECT_NE(parakeet->tendencies.find("Numbers arrive as digits (" + example + ")"), std::string::npos)
      << parakeet->tendencies;
  // Runs the claim quoted above, so a normalizer that keeps ten as a word fails here; the pair is
  // spelled out twice and must change together.
  EXPECT_EQ(rivulet::TextNormalizer::shared().normalizeSentence("ten of clubs"), "10 of clubs");
}

TEST(SupportedModelsTest, RatingsReadTheirExactRawValues) {
  EXPECT_EQ(speedRatingFromRawValue("Fast"), SpeedRating::fast);
  // The wrong case yields no rating, not a default one.
  EXPECT_EQ(speedRatingFromRawValue("fast"), std::nullopt);
  EXPECT_EQ(accuracyRatingFromRawValue("Lower"), AccuracyRating::lower);
  EXPECT_EQ(rawValue(AccuracyRating::balanced), "Balanced");
}

}  // namespace
}  // namespace quedra
