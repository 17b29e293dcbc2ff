// Whisper models: cached only with every model file in place, and failing clearly on load.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Quedra/speech/LocalSpeech.hpp"
#include "Quedra/speech/SpeechError.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

TEST(LocalSpeechTest, WhisperModelsFailClearlyAndCountAsCachedOnlyWithTheirModels) {
  testing::useScratchUserFolders();
  const testing_support::TemporaryDirectory folder;
  const std::string id = "openai_whisper-large-v3-v20240930_turbo";
  auto& defaults = platform::UserDefaults::standard();
  // The standard defaults are shared by the whole process, so a path left under this key would
  // make the first check answer for another folder.
  defaults.remove("modelPath." + id);
  EXPECT_FALSE(LocalSpeech::isCached(id));
  defaults.set("modelPath." + id, folder.path().string());
  EXPECT_FALSE(LocalSpeech::isCached(id)) << "a folder without its models would never load";
  for (const char* model : {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc", "TextDecoder.mlmodelc"}) {
    std::filesystem::create_directories(folder / model);
    // Each stream is a temporary that closes at the end of its statement, so the file is complete
    // before the check; one x is enough because isCached does not need readable model data.
    for (const char* file : {"model.pt", "model.json"}) std::ofstream(folder / model / file) << "x";
  }
  EXPECT_TRUE(LocalSpeech::isCached(id));
  // Five of the six files and all three folders remain, so a single gap undoes the answer.
  std::filesystem::remove(folder / "TextDecoder.mlmodelc" / "model.pt");
  EXPECT_FALSE(LocalSpeech::isCached(id));
  defaults.remove("modelPath." + id);

  std::vector<std::string> statuses;
  EXPECT_THROW(LocalSpeech::load(id, [&](const std::string& text) { statuses.push_back(text); }),
               SpeechError);
  EXPECT_THROW(LocalSpeech::load("Parakeet-tdt-0.6b-v3", [](const std::string&) {}), SpeechError)
      << "only the exact Parakeet id is Parakeet";
  // Only the first load writes here, and it threw before reporting a status.
  EXPECT_TRUE(statuses.empty());
}

}  // namespace
}  // namespace quedra
