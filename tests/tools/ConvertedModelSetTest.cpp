// A set written by the converter is found in the user's models folder as cached, loads
// through the recognizer's own loading (no download) and transcribes without error; a
// recording padded to the whole window decodes as the bare recording does; a set written
// before the converter declared its front end is offered for conversion again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/tools/NoiseTranscription.hpp"

namespace rivulet {
namespace {

// The converter fixture's set, loaded from the user's models folder with no network.
class ConvertedSet {
 public:
  ConvertedSet() {
    const char* dataHome = std::getenv("QUEDRA_CONVERTED_DATA_HOME");
    if (dataHome == nullptr) {
      ADD_FAILURE() << "the converter fixture sets QUEDRA_CONVERTED_DATA_HOME";
      return;
    }
    environment_.set("XDG_DATA_HOME", dataHome);
    HFClient::setOfflineMode(true);  // a missing file must fail here, not be fetched
  }
  ~ConvertedSet() { HFClient::setOfflineMode(false); }

  std::filesystem::path folder() const { return AsrModels::defaultCacheDirectory(AsrModelVersion::v3); }

 private:
  testing_support::ScopedEnvironment environment_;
};

// Voiced stretches at a wandering pitch under a syllable-rate envelope, loud to the last sample.
std::vector<float> speechLike(std::size_t count) {
  std::vector<float> samples(count);
  std::mt19937 generator(3);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  double phase = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    phase += 2.0 * std::numbers::pi * (120.0 + 30.0 * std::sin(2.0 * std::numbers::pi * 0.7 * t)) / 16000.0;
    double voiced = 0.0;
    for (int k = 1; k < 12; ++k) voiced += std::sin(k * phase) / k;
    const double envelope = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * 4.0 * t + 1.0);
    samples[i] = static_cast<float>(0.2 * envelope * voiced) + noise(generator);
  }
  return samples;
}

TEST(ConvertedModelSetTest, AWindowPaddedAfterTheRecordingDecodesAsTheBareRecording) {
  const ConvertedSet set;
  AsrManager manager(ASRConfig::defaultConfig(), AsrModels::loadFromCache(std::nullopt, AsrModelVersion::v3));
  std::size_t tokens = 0;
  for (const std::size_t count : {48000u, 116800u, 238400u}) {  // 3 s, 7.3 s, 14.9 s
    SCOPED_TRACE(count);
    const std::vector<float> bare = speechLike(count);
    std::vector<float> padded = bare;
    padded.resize(ASRConstants::maxModelSamples, 0.0f);
    const auto length = static_cast<std::int64_t>(count);
    TdtDecoderState bareState(manager.decoderLayerCount());
    TdtDecoderState paddedState(manager.decoderLayerCount());
    const auto alone = manager.executeMLInferenceWithTimings(bare, length, std::nullopt, bareState,
                                                             {.isLastChunk = true}, std::nullopt);
    const auto windowed = manager.executeMLInferenceWithTimings(padded, length, std::nullopt, paddedState,
                                                                {.isLastChunk = true}, std::nullopt);
    EXPECT_EQ(windowed.encoderSequenceLength, alone.encoderSequenceLength);
    EXPECT_EQ(alone.encoderSequenceLength, ASRConstants::calculateEncoderFrames(length));
    EXPECT_EQ(windowed.hypothesis.ySequence, alone.hypothesis.ySequence);
    EXPECT_EQ(windowed.hypothesis.timestamps, alone.hypothesis.timestamps);
    tokens += alone.hypothesis.ySequence.size();
  }
  EXPECT_GT(tokens, 0u) << "the set must emit tokens for the comparison to mean anything";
}

TEST(ConvertedModelSetTest, OnlyASetWithoutADeclaredFrontEndIsOfferedForConversionAgain) {
  const ConvertedSet set;
  const testing_support::TemporaryDirectory scratch;
  const std::filesystem::path older = scratch / set.folder().filename();
  std::filesystem::copy(set.folder(), older, std::filesystem::copy_options::recursive);
  const std::filesystem::path description = older / "Preprocessor.mlmodelc" / "model.json";
  nlohmann::json json = nlohmann::json::parse(testing_support::readFile(description));
  ASSERT_EQ(json["metadata"].erase(std::string(platform::contract::parakeet::frontEnd::metadataKey)), 1u);
  testing_support::writeFile(description, json.dump());

  const auto load = [](const std::filesystem::path& folder) {
    return AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
  };
  EXPECT_FALSE(load(set.folder()).needsConversionAgain());
  const AsrModels outdated = load(older);
  EXPECT_TRUE(outdated.needsConversionAgain());
  // It still transcribes as before.
  AsrManager manager(ASRConfig::defaultConfig(), outdated);
  TdtDecoderState state(manager.decoderLayerCount());
  const std::vector<float> samples = speechLike(32000);
  EXPECT_DOUBLE_EQ(manager.transcribe(std::span<const float>(samples), state).duration, 2.0);
}

// Both precisions the converter writes, installed side by side in one models folder: the
// float32 encoder computes its position projections on each call, the int8 one holds them
// from load. Each set loads from its own folder as itself; the int8 set keeps the folder
// name sets were converted into before.
TEST(ConvertedModelSetTest, BothPrecisionsLoadSideBySideAndTranscribe) {
  const ConvertedSet converted;
  const struct {
    ParakeetEncoderPrecision precision;
    const char* folder;
  } sets[] = {{ParakeetEncoderPrecision::int8, "parakeet-tdt-0.6b-v3"},
              {ParakeetEncoderPrecision::float32, "parakeet-tdt-0.6b-v3-float32"}};
  for (const auto& set : sets) {
    SCOPED_TRACE(set.folder);
    const std::filesystem::path cache = AsrModels::defaultCacheDirectory(AsrModelVersion::v3, set.precision);
    EXPECT_EQ(cache.filename(), set.folder);
    EXPECT_TRUE(AsrModels::modelsExist(cache, AsrModelVersion::v3, set.precision));
    const AsrModels models = set.precision == ParakeetEncoderPrecision::int8
                                 ? AsrModels::loadFromCache(std::nullopt, AsrModelVersion::v3)
                                 : AsrModels::load(cache, std::nullopt, AsrModelVersion::v3, set.precision);
    EXPECT_EQ(models.precision, set.precision);
    EXPECT_EQ(models.vocabulary.size(), 8192u);

    const ASRResult result = testing::transcribeNoise(models, 32000, 7);
    EXPECT_DOUBLE_EQ(result.duration, 2.0);
    EXPECT_GE(result.confidence, 0.0f);
    EXPECT_LE(result.confidence, 1.0f);
    if (result.tokenTimings) {
      for (const TokenTiming& timing : *result.tokenTimings) EXPECT_LT(timing.tokenId, 8192);
    }
  }
  // A float32 set converted before it had a folder of its own lies in the int8 set's
  // folder: it still loads there, and says what it is.
  const testing_support::TemporaryDirectory scratch;
  const std::filesystem::path older = scratch.path() / "parakeet-tdt-0.6b-v3";
  std::filesystem::copy(
      AsrModels::defaultCacheDirectory(AsrModelVersion::v3, ParakeetEncoderPrecision::float32), older,
      std::filesystem::copy_options::recursive);
  EXPECT_EQ(
      AsrModels::load(older, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8).precision,
      ParakeetEncoderPrecision::float32);
}

}  // namespace
}  // namespace rivulet
