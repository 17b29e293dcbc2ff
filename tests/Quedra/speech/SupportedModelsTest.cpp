#include <gtest/gtest.h>

#include "Quedra/speech/SupportedModels.hpp"

namespace quedra {
namespace {

TEST(SupportedModelsTest, LineupLookupIsExact) {
  ASSERT_EQ(SupportedModels::all().size(), 2u);
  const auto parakeet = SupportedModels::model("parakeet-tdt-0.6b-v3");
  ASSERT_TRUE(parakeet);
  EXPECT_EQ(parakeet->title, "Parakeet v3 \u00B7 fast \u00B7 recommended");
  EXPECT_EQ(parakeet->speedRating, SpeedRating::fast);
  EXPECT_EQ(parakeet->accuracyRating, AccuracyRating::high);
  const auto turbo = SupportedModels::model("openai_whisper-large-v3-v20240930_turbo");
  ASSERT_TRUE(turbo);
  EXPECT_EQ(turbo->speedRating, SpeedRating::balanced);
  EXPECT_EQ(turbo->accuracyRating, AccuracyRating::balanced);
  for (const char* id : {"Parakeet-tdt-0.6b-v3", " parakeet-tdt-0.6b-v3", "", "openai_whisper-tiny.en"}) {
    EXPECT_FALSE(SupportedModels::isSupported(id)) << id;
    EXPECT_FALSE(SupportedModels::model(id)) << id;
  }
  EXPECT_EQ(SupportedModels::evaluationIDs().size(), 7u);
  EXPECT_TRUE(SupportedModels::evaluationIDs().count("openai_whisper-tiny.en"));
}

TEST(SupportedModelsTest, RatingsReadTheirExactRawValues) {
  EXPECT_EQ(speedRatingFromRawValue("Fast"), SpeedRating::fast);
  EXPECT_EQ(speedRatingFromRawValue("fast"), std::nullopt);
  EXPECT_EQ(accuracyRatingFromRawValue("Lower"), AccuracyRating::lower);
  EXPECT_EQ(rawValue(AccuracyRating::balanced), "Balanced");
}

}  // namespace
}  // namespace quedra
