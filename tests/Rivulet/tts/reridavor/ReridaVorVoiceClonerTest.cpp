// Voice cloning: a one-second recording becomes a voice file that a later synthesis speaks
// with, short recordings and malformed voice files are refused, and the speaker projection
// re-maps the shared encoder's frames.
#include <gtest/gtest.h>

#include <functional>

#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorManager.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceCloner.hpp"
#include "tests/Rivulet/tts/reridavor/support/ReridaVorPackFixture.hpp"
#include "tests/Rivulet/tts/reridavor/support/ReridaVorTestModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using reridavor_testing::FolderPackSource;
using reridavor_testing::tinyEnglishPack;

std::string processingMessage(const std::function<void()>& run) {
  try {
    run();
  } catch (const ReridaVORError& error) {
    return error.payload();
  }
  return "(no error)";
}

TEST(ReridaVorVoiceClonerTest, AOneSecondPromptBecomesAVoiceFileThatALaterSynthesisUses) {
  testing_support::TemporaryDirectory dir;
  ReridaVorManager manager("alba", ReridaVorLanguage::english, std::nullopt, ReridaVorPrecision::fp16,
                           ReridaVorModelPlacement::gpu,
                           std::make_shared<FolderPackSource>(tinyEnglishPack()));
  EXPECT_FALSE(manager.isVoiceCloningAvailable());

  // One second: 12.5 frames of speech, so 13 frames are kept of the encoder's 125.
  std::vector<float> prompt(24000);
  for (std::size_t i = 0; i < prompt.size(); ++i) prompt[i] = static_cast<float>(i / 1920) * 0.01F;
  const ReridaVorVoiceData cloned = manager.cloneVoice(prompt);
  EXPECT_EQ(cloned.promptLength, 13);
  ASSERT_EQ(cloned.audioPrompt.size(), 13U * 1024U);
  EXPECT_FLOAT_EQ(cloned.audioPrompt[11 * 1024], 0.11F);
  EXPECT_FLOAT_EQ(cloned.audioPrompt[12 * 1024], 0.06F);  // half speech, half padding
  EXPECT_FALSE(cloned.cacheSnapshot.has_value());

  const fs::path file = dir / "me.voice";
  ReridaVorManager::saveClonedVoice(cloned, file);
  EXPECT_EQ(fs::file_size(file), 13U * 4096U);
  const ReridaVorVoiceData loaded = ReridaVorManager::loadClonedVoice(file);
  EXPECT_EQ(loaded.audioPrompt, cloned.audioPrompt);
  EXPECT_EQ(loaded.promptLength, 13);

  manager.initialize();
  EXPECT_TRUE(manager.isVoiceCloningAvailable());
  const ReridaVorSynthesisRequest request{"Hello world.", 0.7F, 4, 50, ReridaVorLanguage::english};
  const auto withClone = ReridaVorSynthesizer::synthesize(manager.modelStore(), loaded, request, false);
  const auto withAlba = ReridaVorSynthesizer::synthesize(
      manager.modelStore(), manager.modelStore().voiceData("alba"), request, false);
  EXPECT_EQ(withClone.frameCount, 7);
  EXPECT_NE(withClone.samples, withAlba.samples);

  EXPECT_EQ(processingMessage([&] { manager.cloneVoice(std::vector<float>(12000)); }),
            "Audio too short for voice cloning: 0.5s (minimum 1.0s required)");
  EXPECT_EQ(processingMessage([&] {
              manager.cloneVoice(dir / "missing.wav");
            }).rfind("Failed to load audio file: ", 0),
            0U);
}

TEST(ReridaVorVoiceClonerTest, RefusesVoiceFilesThatAreNotWholeFramesOrTooLong) {
  testing_support::TemporaryDirectory dir;
  struct Case {
    std::size_t bytes;
    std::string message;
  };
  const Case cases[] = {
      {0, "Invalid voice file size: 0 bytes (not divisible by embedding dim 1024)"},
      {4095, "Invalid voice file size: 4095 bytes (not divisible by embedding dim 1024)"},
      {4100, "Invalid voice file size: 4100 bytes (not divisible by embedding dim 1024)"},
      {126 * 4096, "Voice file too large: 126 frames (max 125)"},
  };
  for (const Case& c : cases) {
    reridavor_testing::writeBytes(dir / "v.voice", std::vector<std::uint8_t>(c.bytes));
    EXPECT_EQ(processingMessage([&] { ReridaVorVoiceCloner::loadVoice(dir / "v.voice"); }), c.message)
        << c.bytes;
  }
  reridavor_testing::writeBytes(dir / "v.voice", std::vector<std::uint8_t>(4099));
  EXPECT_EQ(ReridaVorVoiceCloner::loadVoice(dir / "v.voice").promptLength, 1);  // trailing bytes ignored
}

TEST(ReridaVorVoiceClonerTest, AProjectionMapsFramesThroughTheLatentAndHalfOutputsAreConverted) {
  testing_support::FakeModel encoder(
      {}, [](const platform::FeatureProvider&, testing_support::FakeModelState*) {
        platform::MultiArray conditioning({1, 125, 1024}, platform::MultiArrayDataType::float16);
        conditioning.fill(0.5);
        return platform::FeatureDictionary{{"conditioning", conditioning}};
      });
  // pinv sums dimensions into latent 0; the target spreads latent 0 to every dimension, halved.
  ReridaVorVoiceCloner::SpeakerProjection projection{std::vector<float>(32768), std::vector<float>(32768)};
  for (std::size_t d = 0; d < 1024; ++d) {
    projection.encoderRecoverPinv[d * 32] = 1.0F;
    projection.targetProj[d * 32] = 0.5F;
  }
  const auto plain = ReridaVorVoiceCloner::cloneVoice(std::vector<float>(48000), encoder, std::nullopt);
  EXPECT_EQ(plain.promptLength, 25);
  EXPECT_EQ(plain.audioPrompt[5], 0.5F);
  const auto projected = ReridaVorVoiceCloner::cloneVoice(std::vector<float>(48000), encoder, projection);
  EXPECT_EQ(projected.audioPrompt[1023], 256.0F);  // 1024 x 0.5 summed, then halved
}

}  // namespace
}  // namespace rivulet
