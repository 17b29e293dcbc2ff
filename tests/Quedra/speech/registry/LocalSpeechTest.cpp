// Whisper models: cached only with every model file in place, loaded from the saved folder
// into an engine that dictates with the fixed decoding settings, and converted from their
// public checkpoint when missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/speech/registry/LocalSpeech.hpp"
#include "Susurra/core/CheckpointError.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/audio/AudioFixtures.hpp"
#include "tests/support/http/HubTestServer.hpp"
#include "tests/support/whisper/TinyWhisperModelSet.hpp"

namespace quedra {
namespace {

TEST(LocalSpeechTest, WhisperModelsCountAsCachedOnlyWithTheirModels) {
  testing::useScratchUserFolders();
  const testing_support::TemporaryDirectory folder;
  const std::string id = "openai_whisper-large-v3-v20240930_turbo";
  auto& defaults = platform::UserDefaults::standard();
  defaults.remove("modelPath." + id);
  EXPECT_FALSE(LocalSpeech::isCached(id));
  defaults.set("modelPath." + id, folder.path().string());
  EXPECT_FALSE(LocalSpeech::isCached(id)) << "a folder without its models would never load";
  for (const char* model : {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc", "TextDecoder.mlmodelc"}) {
    std::filesystem::create_directories(folder / model);
    for (const char* file : {"model.pt", "model.json"}) std::ofstream(folder / model / file) << "x";
  }
  EXPECT_TRUE(LocalSpeech::isCached(id));
  std::filesystem::remove(folder / "TextDecoder.mlmodelc" / "model.pt");
  EXPECT_FALSE(LocalSpeech::isCached(id));
  defaults.remove("modelPath." + id);
}

TEST(LocalSpeechTest, LoadsASavedWhisperFolderAndDictatesWithIt) {
  testing::useScratchUserFolders();
  const testing_support::TemporaryDirectory folder;
  // A 30-second window, as real models have, so the fixed one-second end margin leaves room.
  testing_support::whisper::writeTinyWhisperModelSet(folder.path(), "Hi", 480000);
  const std::string id = "openai_whisper-tiny";
  platform::UserDefaults::standard().set("modelPath." + id, folder.path().string());

  std::vector<std::string> statuses;
  std::vector<double> fractions;
  auto engine = LocalSpeech::load(
      id, [&](const std::string& text) { statuses.push_back(text); },
      [&](double fraction) { fractions.push_back(fraction); });
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(statuses, std::vector<std::string>{"Loading model\u2026"});
  EXPECT_EQ(fractions, std::vector<double>{1.0});
  EXPECT_DOUBLE_EQ(engine->minimumRecordingDuration(), 0.25);
  EXPECT_EQ(engine->makePreview(), nullptr);

  const auto recording = folder / "recording.wav";
  testing_support::writeToneFile(recording, platform::AudioFileType::wav, 16000, 1, 40000, 300);
  EXPECT_EQ(engine->transcribe(recording, "", {}), "Hi");
  EXPECT_EQ(engine->transcribe(recording, "en", {}), "Hi");
  EXPECT_ANY_THROW(engine->transcribe(folder / "missing.wav", "", {}));
}

TEST(LocalSpeechTest, FindsASetTheConverterWroteAndSavesItsFolder) {
  testing::useScratchUserFolders();
  const std::string id = "openai_whisper-tiny";
  auto& defaults = platform::UserDefaults::standard();
  defaults.remove("modelPath." + id);
  const auto converted =
      platform::paths::applicationSupport() / "Quedra/models/kestrelinc/susurra-coreml" / id;
  EXPECT_FALSE(LocalSpeech::isCached(id));
  testing_support::whisper::writeTinyWhisperModelSet(converted, "Hi", 480000);
  EXPECT_TRUE(LocalSpeech::isCached(id));
  ASSERT_NE(LocalSpeech::load(id, [](const std::string&) {}, {}), nullptr);
  EXPECT_EQ(defaults.string("modelPath." + id), converted.string());
  defaults.remove("modelPath." + id);
}

// A missing Whisper set comes from its public checkpoint: the hub is asked for that
// repository alone, and the converter (a stand-in script that puts a tiny set in place)
// runs on the fetched folder. The download and the conversion each report their own progress.
TEST(LocalSpeechTest, AMissingWhisperSetIsConvertedFromItsPublicCheckpoint) {
  testing::useScratchUserFolders();
  const std::string id = "openai_whisper-base.en";
  auto& defaults = platform::UserDefaults::standard();
  defaults.remove("modelPath." + id);
  const auto models = platform::paths::applicationSupport() / "Quedra/models/kestrelinc/susurra-coreml";
  const testing_support::TemporaryDirectory folder;
  testing_support::whisper::writeTinyWhisperModelSet(folder / "tiny", "Hi", 480000);
  const auto converter = folder / "convert-model";
  std::ofstream(converter)
      << "#!/bin/sh\n"
         "test -f \"$1/config.json\" || { echo \"convert-model: no config.json in $1\"; exit 1; }\n"
         "echo progress 0.50\n"
         "cp -r '"
      << (folder / "tiny").string() << "' \"$3/" << id << "\"\necho progress 1.00\n";
  std::filesystem::permissions(converter, std::filesystem::perms::owner_all);
  testing_support::HubTestServer hub;
  testing_support::ScopedEnvironment environment;
  environment.set("HF_ENDPOINT", hub.baseUrl())
      .set("HF_TOKEN", std::nullopt)
      .set("CI_DISABLE_NETWORK_MONITOR", "1")
      .set("QUEDRA_CONVERTER", converter.string());

  // Without the checkpoint on the hub nothing is installed or saved.
  std::vector<std::string> statuses;
  const auto onStatus = [&](const std::string& text) { statuses.push_back(text); };
  EXPECT_ANY_THROW(LocalSpeech::load(id, onStatus, {}));
  EXPECT_FALSE(LocalSpeech::isCached(id));
  EXPECT_EQ(defaults.string("modelPath." + id), std::nullopt);
  for (const auto& request : hub.requests())
    EXPECT_EQ(request.path.find("kestrelinc"), std::string::npos) << request.path;

  hub.addFile("openai/whisper-base.en", "config.json", "{}");
  hub.addFile("openai/whisper-base.en", "pytorch_model.bin", "not fetched");
  statuses.clear();
  std::vector<double> fractions;
  auto engine = LocalSpeech::load(id, onStatus, [&](double fraction) { fractions.push_back(fraction); });
  ASSERT_NE(engine, nullptr);
  // Each phase as it is, with its own fraction: the download, the conversion, the load.
  EXPECT_EQ(statuses.front(), "Downloading model\u2026 0%");
  const auto converting = std::find(statuses.begin(), statuses.end(), "Converting model\u2026 0%");
  ASSERT_NE(converting, statuses.end());
  EXPECT_EQ(*(converting + 1), "Converting model\u2026 50%");
  EXPECT_EQ(*(converting + 2), "Converting model\u2026 100%");
  EXPECT_EQ(statuses.back(), "Loading model\u2026");
  for (auto it = statuses.begin(); it != converting; ++it)
    EXPECT_TRUE(it->starts_with("Downloading model\u2026 ")) << *it;
  EXPECT_NE(std::find(fractions.begin(), fractions.end(), 0.5), fractions.end());
  EXPECT_EQ(fractions.back(), 1.0);
  EXPECT_TRUE(hub.fileRequests("openai/whisper-base.en", "pytorch_model.bin").empty());
  EXPECT_EQ(defaults.string("modelPath." + id), (models / id).string());
  EXPECT_FALSE(std::filesystem::exists(models / ".checkpoints"));
  const auto recording = folder / "recording.wav";
  testing_support::writeToneFile(recording, platform::AudioFileType::wav, 16000, 1, 40000, 300);
  EXPECT_EQ(engine->transcribe(recording, "", {}), "Hi");

  // A model no checkpoint makes fails before asking the hub.
  hub.clearRequests();
  EXPECT_THROW(LocalSpeech::load("distil-whisper_distil-large-v3", onStatus, {}), susurra::CheckpointError);
  EXPECT_TRUE(hub.requests().empty());
  // So does a model with a checkpoint when there is no converter to make its set.
  environment.set("QUEDRA_CONVERTER", (folder / "no-such-converter").string());
  try {
    LocalSpeech::load("openai_whisper-tiny.en", onStatus, {});
    ADD_FAILURE() << "a download without a converter must be refused";
  } catch (const susurra::CheckpointError& error) {
    EXPECT_EQ(error.code(), susurra::CheckpointError::Code::converterMissing);
    EXPECT_NE(std::string(error.what()).find("set QUEDRA_CONVERTER"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(hub.requests().empty());
  defaults.remove("modelPath." + id);
  std::filesystem::remove_all(models / id);
}

}  // namespace
}  // namespace quedra
