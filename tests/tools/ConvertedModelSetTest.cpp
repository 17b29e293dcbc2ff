// A set written by the converter is found in the user's models folder as cached, loads
// through the recognizer's own loading (no download) and transcribes without error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "tests/support/ScopedEnvironment.hpp"

namespace rivulet {
namespace {

TEST(ConvertedModelSetTest, LoadsFromTheCacheAndTranscribes) {
  const char* dataHome = std::getenv("QUEDRA_CONVERTED_DATA_HOME");
  ASSERT_NE(dataHome, nullptr) << "the converter fixture sets QUEDRA_CONVERTED_DATA_HOME";
  testing_support::ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", dataHome);
  HFClient::setOfflineMode(true);  // a missing file must fail here, not be fetched

  const std::filesystem::path cache = AsrModels::defaultCacheDirectory(AsrModelVersion::v3);
  EXPECT_TRUE(AsrModels::modelsExist(cache, AsrModelVersion::v3, ParakeetEncoderPrecision::int8));
  const AsrModels models = AsrModels::loadFromCache(std::nullopt, AsrModelVersion::v3);
  EXPECT_EQ(models.vocabulary.size(), 8192u);

  AsrManager manager(ASRConfig::defaultConfig(), models);
  TdtDecoderState state(manager.decoderLayerCount());
  std::mt19937 generator(7);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> samples(32000);
  for (float& sample : samples) sample = noise(generator);
  const ASRResult result = manager.transcribe(std::span<const float>(samples), state);
  HFClient::setOfflineMode(false);

  EXPECT_DOUBLE_EQ(result.duration, 2.0);
  EXPECT_GE(result.confidence, 0.0f);
  EXPECT_LE(result.confidence, 1.0f);
  if (result.tokenTimings) {
    for (const TokenTiming& timing : *result.tokenTimings) EXPECT_LT(timing.tokenId, 8192);
  }
}

}  // namespace
}  // namespace rivulet
