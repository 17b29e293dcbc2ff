// The Parakeet engine through the application's one loader, on a tiny model set written
// into the speech package's models folder of a scratch user.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/speech/parakeet/ParakeetConfiguration.hpp"
#include "Quedra/speech/parakeet/ParakeetEngine.hpp"
#include "Quedra/speech/parakeet/ParakeetLoader.hpp"
#include "Quedra/speech/registry/LocalSpeech.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/asr/parakeet/AsrModelsHub.hpp"
#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace quedra {
namespace {

using testing_support::parakeet::AudioCodedModelSet;
using testing_support::parakeet::CodedAudio;

class ParakeetEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::useScratchUserFolders();
    // Nothing may reach the network: a missing file is a download the hub refuses at once.
    rivulet::ModelHub::setOfflineMode(true);
    models = rivulet::AsrModels::defaultCacheDirectory(rivulet::AsrModelVersion::v3);
    std::filesystem::remove_all(models);
  }
  void TearDown() override {
    std::filesystem::remove_all(models);
    rivulet::ModelHub::setOfflineMode(false);
  }

  // A WAV file of the set's codes saying `tokens`.
  std::filesystem::path dictation(std::initializer_list<std::int64_t> tokens) {
    CodedAudio audio(set);
    audio.silence(3).say(tokens);
    const auto bytes = rivulet::AudioWAV::data(audio.samples(), 16000, false);
    const auto file = folder / ("dictation-" + std::to_string(++files) + ".wav");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

  const AudioCodedModelSet set{{{101, "\u2581hello", 2, 0.9f}, {102, "\u2581world", 1, 0.8f}}};
  std::filesystem::path models;
  testing_support::TemporaryDirectory folder;
  int files = 0;
};

TEST_F(ParakeetEngineTest, ParakeetLoadsFromTheModelsFolderAndTranscribesFilesTrimmed) {
  EXPECT_FALSE(LocalSpeech::isCached(ParakeetConfiguration::kModelID));
  std::vector<std::string> statuses;
  EXPECT_THROW(LocalSpeech::load(ParakeetConfiguration::kModelID,
                                 [&](const std::string& s) { statuses.push_back(s); }),
               std::exception)
      << "nothing to load, and nothing can be downloaded";

  set.write(models);
  EXPECT_TRUE(LocalSpeech::isCached(ParakeetConfiguration::kModelID));
  statuses.clear();
  std::vector<double> fractions;
  const testing_support::LogCapture log;
  const auto engine = LocalSpeech::load(
      ParakeetConfiguration::kModelID, [&](const std::string& s) { statuses.push_back(s); },
      [&](double f) { fractions.push_back(f); });
  ASSERT_TRUE(engine);
  // The log names what the models run on here, not what the configuration asked for.
  std::vector<std::string> units;
  for (const auto& line : log.messages("AsrModels"))
    if (line.find(" with compute units: ") != std::string::npos)
      units.push_back(line.substr(line.rfind(' ') + 1));
  EXPECT_FALSE(units.empty());
  for (const auto& unit : units) EXPECT_EQ(unit, "cpuOnly");
  ASSERT_GE(statuses.size(), 2u);
  // A set on this computer is loaded, not downloaded, and says so once.
  EXPECT_EQ(statuses.front(), "Loading Parakeet\u2026");
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Loading Parakeet\u2026"), 1);
  for (const auto& status : statuses)
    EXPECT_TRUE(status.find("Downloading") == std::string::npos &&
                status.find("Checking") == std::string::npos)
        << status;
  // The models are run once as part of the load, so the first dictation is not slower.
  EXPECT_EQ(statuses.back(), "Warming up Parakeet\u2026");
  for (double f : fractions) EXPECT_TRUE(f >= 0 && f <= 1) << f;
  EXPECT_DOUBLE_EQ(engine->minimumRecordingDuration(), 0.3);
  EXPECT_TRUE(engine->needsConversionAgain()) << "the test set's preprocessor declares no front end";
  const auto preview = engine->makePreview();
  EXPECT_NE(preview, nullptr);
  EXPECT_NE(engine->makePreview(), preview) << "a new preview for every recording";

  const auto file = dictation({101, 102});
  EXPECT_EQ(engine->transcribe(file, "en", {}), "hello world");
  // Every transcription starts afresh, whatever the language setting says.
  EXPECT_EQ(engine->transcribe(file, "de", {}), "hello world");
  EXPECT_EQ(engine->transcribe(dictation({102}), "", {}), "world");
}

// The package's model hub, reporting the phases a first load goes through before it
// loads; `fetch` stands in for the download of the missing files.
struct ReportingHub final : rivulet::AsrModelsHub {
  std::function<void()> fetch;
  std::map<std::string, std::shared_ptr<platform::Model>> loadModels(
      rivulet::Repo repo, const std::vector<std::string>& modelNames, const std::filesystem::path& directory,
      platform::ComputeUnits computeUnits, const std::optional<std::string>& variant,
      const rivulet::DownloadConfig& config, const rivulet::ProgressHandler& progress,
      std::stop_token stop) override {
    using rivulet::DownloadPhase;
    if (progress) {
      progress({0.0, DownloadPhase::listing()});
      progress({0.4567, DownloadPhase::downloading(1, 2)});
      // A checkpoint's fetch gives its bytes, and its conversion its own fraction.
      progress({0.2, DownloadPhase::downloadingBytes(1'300'000'000, 2'400'000'000)});
      progress({0.45, DownloadPhase::converting(0.4)});
      // Every stage loaded reports the phase again.
      for (const auto& name : modelNames) progress({0.75, DownloadPhase::compiling(name)});
    }
    if (fetch) std::exchange(fetch, nullptr)();
    return AsrModelsHub::loadModels(repo, modelNames, directory, computeUnits, variant, config, nullptr,
                                    stop);
  }
};

TEST_F(ParakeetEngineTest, DownloadAndCompilationReportTheirProgress) {
  ReportingHub hub;
  hub.fetch = [this] { set.write(models); };
  std::vector<std::string> statuses;
  std::vector<double> fractions;
  ParakeetLoader::load([&](const std::string& s) { statuses.push_back(s); },
                       [&](double f) { fractions.push_back(f); }, &hub);
  ASSERT_GE(statuses.size(), 7u) << ::testing::PrintToString(statuses);
  EXPECT_EQ(statuses[0], "Preparing Parakeet\u2026 downloading if needed, then loading");
  EXPECT_EQ(statuses[1], "Checking Parakeet model files\u2026");
  EXPECT_EQ(statuses[2], "Downloading Parakeet\u2026 45%");
  EXPECT_EQ(statuses[3], "Downloading Parakeet\u2026 1.3 GB of 2.4 GB");
  EXPECT_EQ(statuses[4], "Converting Parakeet\u2026 40%");
  EXPECT_EQ(statuses[5], "Loading Parakeet\u2026");
  EXPECT_EQ(statuses.back(), "Warming up Parakeet\u2026");
  // One line per change, however often the package reports a phase, and none goes back to
  // checking or downloading once loading has begun.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Loading Parakeet\u2026"), 1);
  EXPECT_EQ(std::adjacent_find(statuses.begin(), statuses.end()), statuses.end());
  // Listing sends no fraction; each phase its own (the bytes' share while they are known);
  // compiling 1.0.
  ASSERT_GE(fractions.size(), 4u);
  EXPECT_EQ(fractions[0], 0.4567);
  EXPECT_DOUBLE_EQ(fractions[1], 1.3 / 2.4);
  EXPECT_EQ(fractions[2], 0.4);
  EXPECT_EQ(fractions[3], 1.0);
  // Without a fraction handler only the texts are reported.
  EXPECT_TRUE(ParakeetLoader::load([](const std::string&) {}, nullptr, &hub));
}

}  // namespace
}  // namespace quedra
