// Voice cloning: a one-second recording becomes a voice file that a later synthesis speaks
// with, short recordings and malformed voice files are refused, and the speaker projection
// re-maps the shared encoder's frames.
#include <gtest/gtest.h>

#include <functional>

#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorManager.hpp"
#include "Rivulet/tts/reridavor/ReridaVorModelStore.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceCloner.hpp"
#include "tests/Rivulet/tts/reridavor/support/ReridaVorPackFixture.hpp"
#include "tests/Rivulet/tts/reridavor/support/ReridaVorTestModels.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using reridavor_testing::FolderPackSource;
using reridavor_testing::tinyEnglishPack;

// Follows a voice from recorded samples through the encoder and an optional projection to a
// prompt, a file and a synthesis. The first test goes through the manager, ClonePack builds a
// store on a private copy of the pack to control which files exist, and the last tests call the
// cloner directly. This helper turns a refusal into its message, so each refusal can be checked as
// plain text. ClonePack loads its store before a test writes projection files, which works because
// the store looks for them when it clones.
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
  // Each block of 1920 samples, one frame, has its own level: 0.00, 0.01 and so on up to 0.12.
  // Frame 11 is filled whole and reads 0.11; the last block has just 960 samples.
  for (std::size_t i = 0; i < prompt.size(); ++i) prompt[i] = static_cast<float>(i / 1920) * 0.01F;
  // Called before initialize, so cloning has to obtain the encoder by itself.
  const ReridaVorVoiceData cloned = manager.cloneVoice(prompt);
  EXPECT_EQ(cloned.promptLength, 13);
  ASSERT_EQ(cloned.audioPrompt.size(), 13U * 1024U);
  EXPECT_FLOAT_EQ(cloned.audioPrompt[11 * 1024], 0.11F);
  EXPECT_FLOAT_EQ(cloned.audioPrompt[12 * 1024], 0.06F);  // half speech, half padding
  // A clone carries the prompt alone; the precomputed cache belongs to stored voices.
  EXPECT_FALSE(cloned.cacheSnapshot.has_value());

  const fs::path file = dir / "me.voice";
  ReridaVorManager::saveClonedVoice(cloned, file);
  // The file is bare floats with no header: 1024 values of 4 bytes make 4096 bytes a frame.
  EXPECT_EQ(fs::file_size(file), 13U * 4096U);
  const ReridaVorVoiceData loaded = ReridaVorManager::loadClonedVoice(file);
  EXPECT_EQ(loaded.audioPrompt, cloned.audioPrompt);
  EXPECT_EQ(loaded.promptLength, 13);

  manager.initialize();
  EXPECT_TRUE(manager.isVoiceCloningAvailable());
  // Both syntheses share this request, so a difference in samples can come from the voice alone.
  const ReridaVorSynthesisRequest request{"Hello world.", 0.7F, 4, 50, ReridaVorLanguage::english};
  const auto withClone = ReridaVorSynthesizer::synthesize(manager.modelStore(), loaded, request, false);
  const auto withAlba = ReridaVorSynthesizer::synthesize(
      manager.modelStore(), manager.modelStore().voiceData("alba"), request, false);
  EXPECT_EQ(withClone.frameCount, 7);
  EXPECT_NE(withClone.samples, withAlba.samples);

  // 12000 samples at 24000 a second are half a second.
  EXPECT_EQ(processingMessage([&] { manager.cloneVoice(std::vector<float>(12000)); }),
            "Audio too short for voice cloning: 0.5s (minimum 1.0s required)");
  // A result of 0 means that the message starts with this text; what follows depends on the cause
  // and is not compared.
  EXPECT_EQ(processingMessage([&] {
              manager.cloneVoice(dir / "missing.wav");
            }).rfind("Failed to load audio file: ", 0),
            0U);
}

// A pack of `language` made from the tiny English one, with the shared encoder at the
// repository root two folders up, loaded for the stateful placement (which reads no layer
// keys, so a six-layer pack can stand in for a 24-layer one).
struct ClonePack {
  testing_support::TemporaryDirectory dir;
  fs::path repo = dir / "repo";
  // Members are initialized in the order declared, and root is built from repo, which is built
  // from dir. The store comes last so that it is destroyed before the directory it loaded from.
  fs::path root;
  std::unique_ptr<ReridaVorModelStore> store;

  explicit ClonePack(ReridaVorLanguage language, bool packLocalEncoder = false)
      : root(repo / "v2.1" / std::string(ReridaVorLanguages::rawValue(language))) {
    // The recursive copy creates the root folder itself but not its parents.
    fs::create_directories(root.parent_path());
    fs::copy(tinyEnglishPack(), root, fs::copy_options::recursive);
    const fs::path shared = tinyEnglishPack().parent_path().parent_path() / "mimi_encoderv2.mlmodelc";
    fs::copy(shared, repo / "mimi_encoderv2.mlmodelc", fs::copy_options::recursive);
    // The same encoder under the pack-local name: what differs between the cases is where it is
    // found, not what it computes.
    if (packLocalEncoder) fs::copy(shared, root / "mimi_encoderv3.mlmodelc", fs::copy_options::recursive);
    store = std::make_unique<ReridaVorModelStore>(language, std::nullopt, ReridaVorPrecision::fp16,
                                                  ReridaVorModelPlacement::aneState,
                                                  std::make_shared<FolderPackSource>(root));
    store->loadIfNeeded();
    store->loadMimiEncoderIfNeeded();
  }
  fs::path pinv() const { return repo / "encoder_recover_pinv.bin"; }
  fs::path target() const { return root / "constants_bin" / "speaker_proj_weight.bin"; }

  // The clone and the warnings the store gave for it.
  std::pair<ReridaVorVoiceData, std::vector<std::string>> clone() {
    // Starts after the constructor has loaded everything, so messages from loading are not counted
    // among the clone's warnings.
    testing_support::LogCapture capture;
    std::vector<float> prompt(24000);
    for (std::size_t i = 0; i < prompt.size(); ++i) prompt[i] = static_cast<float>(i / 1920) * 0.01F;
    ReridaVorVoiceData voice = store->cloneVoice(prompt);
    std::vector<std::string> warnings;  // they reach the process log at its error level
    for (const auto& record : capture.records())
      if (record.category == "ReridaVorModelStore" && record.level == platform::LogLevel::error)
        warnings.push_back(record.message);
    return {std::move(voice), std::move(warnings)};
  }
};

TEST(ReridaVorVoiceClonerTest, CloningWithoutTheSpeakerProjectionWarnsHowThePackWillSuffer) {
  // A projection matrix is 1024 x 32 = 32768 floats, or 131072 bytes. One float less gives the
  // 131068 in the warning.
  const std::vector<float> whole(32768, 0.001F);
  const std::vector<float> oneShort(32767, 0.001F);
  const std::string sizeWarning =
      "ReridaVOR projection file speaker_proj_weight.bin has 131068 bytes, expected 131072; ignoring.";
  const std::string germanWarning =
      "ReridaVOR live voice cloning for the german (6-layer) pack requires the pack-local "
      "mimi_encoderv3.mlmodelc, which is unavailable — the shared-encoder fallback produces "
      "garbled/truncated "
      "output for this pack. Retry once the encoder can be downloaded, or use the 24-layer variant "
      "(german_24l).";
  const std::string spanishWarning =
      "ReridaVOR speaker projection assets missing for spanish_24l (need encoder_recover_pinv.bin at repo "
      "root "
      "and speaker_proj_weight.bin in constants_bin). Live voice cloning will not place the voice correctly "
      "until they are available.";
  struct Case {
    const char* name;
    ReridaVorLanguage language;
    const std::vector<float>* pinv;  // absent: no file
    const std::vector<float>* target;
    bool packLocalEncoder;
    std::vector<std::string> warnings;
  };
  // A file of the wrong size is reported and then treated as absent, which is why six-layer German
  // gets two warnings, in that order. English gets the size warning alone. A pack-local encoder
  // silences the warnings even with no projection files.
  const std::vector<Case> cases = {
      {"english, a short projection", ReridaVorLanguage::english, &whole, &oneShort, false, {sizeWarning}},
      {"6-layer german, a short projection",
       ReridaVorLanguage::german,
       &whole,
       &oneShort,
       false,
       {sizeWarning, germanWarning}},
      {"6-layer german, no files", ReridaVorLanguage::german, nullptr, nullptr, false, {germanWarning}},
      {"24-layer spanish, no target",
       ReridaVorLanguage::spanish24L,
       &whole,
       nullptr,
       false,
       {spanishWarning}},
      {"24-layer spanish, both files", ReridaVorLanguage::spanish24L, &whole, &whole, false, {}},
      {"the pack's own encoder needs no projection",
       ReridaVorLanguage::french24L,
       nullptr,
       nullptr,
       true,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pack for each case, since a store keeps a projection once it has read one whole.
    ClonePack pack(c.language, c.packLocalEncoder);
    if (c.pinv) reridavor_testing::writeBytes(pack.pinv(), reridavor_testing::floatBytes(*c.pinv));
    if (c.target) reridavor_testing::writeBytes(pack.target(), reridavor_testing::floatBytes(*c.target));
    const auto [voice, warnings] = pack.clone();
    EXPECT_EQ(warnings, c.warnings);
    // The warnings do not stop the clone; a voice of the usual length comes back in each case.
    EXPECT_EQ(voice.promptLength, 13);
  }
}

TEST(ReridaVorVoiceClonerTest, AProjectionReadWholeIsKeptForLaterClones) {
  ClonePack pack(ReridaVorLanguage::german);
  std::vector<float> pinv(32768), target(32768);
  for (std::size_t d = 0; d < 1024; ++d) {
    // Index d * 32 is column 0 of row d, so this matrix sums the 1024 dimensions into latent 0 and
    // the target spreads half of that sum back over them.
    pinv[d * 32] = 1.0F;
    target[d * 32] = 0.5F;
  }
  reridavor_testing::writeBytes(pack.pinv(), reridavor_testing::floatBytes(pinv));
  reridavor_testing::writeBytes(pack.target(), reridavor_testing::floatBytes(target));
  const auto [first, firstWarnings] = pack.clone();
  EXPECT_TRUE(firstWarnings.empty());
  // Frame 11 of the prompt is 0.11 in every dimension; projected it becomes 1024 x 0.11 / 2.
  EXPECT_NEAR(first.audioPrompt[11 * 1024], 1024 * 0.11 * 0.5, 1e-2);
  // With both files gone, a second read would bring the German warning and an unprojected 0.11, so
  // an equal result proves that the matrices were kept.
  fs::remove(pack.pinv());
  fs::remove(pack.target());
  const auto [second, secondWarnings] = pack.clone();
  EXPECT_TRUE(secondWarnings.empty());
  EXPECT_EQ(second.audioPrompt, first.audioPrompt);
}

TEST(ReridaVorVoiceClonerTest, RefusesVoiceFilesThatAreNotWholeFramesOrTooLong) {
  testing_support::TemporaryDirectory dir;
  struct Case {
    std::size_t bytes;
    std::string message;
  };
  // A file needs at least one frame and a whole number of them: 4095 bytes hold 1023 complete
  // floats and 4100 hold 1025, so both fail. 126 frames is one above the limit.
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
  // 4099 bytes hold 1024 whole floats and three spare bytes, fewer than make another float, so the
  // file counts as one frame.
  reridavor_testing::writeBytes(dir / "v.voice", std::vector<std::uint8_t>(4099));
  EXPECT_EQ(ReridaVorVoiceCloner::loadVoice(dir / "v.voice").promptLength, 1);  // trailing bytes ignored
}

TEST(ReridaVorVoiceClonerTest, AProjectionMapsFramesThroughTheLatentAndHalfOutputsAreConverted) {
  testing_support::FakeModel encoder(
      {}, [](const platform::FeatureProvider&, testing_support::FakeModelState*) {
        // The fake ignores its input and returns 125 frames in half precision, so both the cut to
        // the prompt's length and the conversion to float are left to the cloner.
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
  // 48000 samples are two seconds, and 2 x 12.5 gives 25 frames.
  EXPECT_EQ(plain.promptLength, 25);
  EXPECT_EQ(plain.audioPrompt[5], 0.5F);
  const auto projected = ReridaVorVoiceCloner::cloneVoice(std::vector<float>(48000), encoder, projection);
  EXPECT_EQ(projected.audioPrompt[1023], 256.0F);  // 1024 x 0.5 summed, then halved
}

}  // namespace
}  // namespace rivulet
