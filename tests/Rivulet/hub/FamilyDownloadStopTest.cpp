// Every family's download of its model set can be stopped while a transfer is under way: the
// loopback hub holds the first file it is asked for, the caller's stop token is set, and the
// call ends with the family's own error for a stop; no file stands in its place half-written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "Rivulet/asr/canary/CanaryModels.hpp"
#include "Rivulet/asr/sensevoice/SenseVoiceModels.hpp"
#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/diarization/campplus/CampPlusModels.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"
#include "Rivulet/diarization/online/DiarizerModels.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/kokoro/KokoroAneResourceDownloader.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/luxtts/LuxTtsResourceDownloader.hpp"
#include "Rivulet/tts/neutts/NeuTtsModels.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2ResourceDownloader.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "Rivulet/tts/supertonic/Supertonic3ResourceDownloader.hpp"
#include "Rivulet/vad/fsmn/FsmnVadModels.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing_support::HttpFault;
using testing_support::readFile;

// A family that names no error of its own for a fetch ends with the package's cancellation.
::testing::AssertionResult cancelled(const std::exception& error) {
  if (dynamic_cast<const CancellationError*>(&error)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not a cancellation: " << error.what();
}

// A family that turns a fetch error into its own gives its error for the cancellation.
template <typename FamilyError>
std::function<::testing::AssertionResult(const std::exception&)> asOwn(std::string prefix) {
  return [prefix](const std::exception& error) -> ::testing::AssertionResult {
    const std::string expected = prefix + CancellationError().what();
    if (!dynamic_cast<const FamilyError*>(&error) || error.what() != expected)
      return ::testing::AssertionFailure()
             << "not the family's own error for a stop (" << expected << "): " << error.what();
    return ::testing::AssertionSuccess();
  };
}

struct Family {
  std::string name;
  Repo repo;
  std::optional<std::string> variant;  // of the names the hub serves
  // Where the set's folder lies, given the test's models root.
  bool inPackageModels;
  std::function<void(const fs::path& root, std::stop_token stop)> fetch;
  std::function<::testing::AssertionResult(const std::exception&)> stopped;
};

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

const Family kFamilies[] = {
    {"Canary", Repo::canary1bV2, "fp16", true,
     [](const fs::path&, std::stop_token stop) {
       CanaryModels::download(CanaryPrecision::fp16, false, {}, stop);
     },
     cancelled},
    {"CamPlus", Repo::campPlus, std::nullopt, true,
     [](const fs::path&, std::stop_token stop) { CampPlusModels::download(false, {}, stop); }, cancelled},
    {"FsmnVad", Repo::fsmnVad, std::nullopt, true,
     [](const fs::path&, std::stop_token stop) { FsmnVadModels::download(false, {}, stop); }, cancelled},
    {"Supertonic3", Repo::supertonic3, std::nullopt, false,
     [](const fs::path& root, std::stop_token stop) {
       Supertonic3ResourceDownloader::ensureModels(root, std::nullopt, {}, stop);
     },
     asOwn<Supertonic3Error>("Supertonic3 download failed: ")},
    {"LuxTts", Repo::luxtts, "gpu", false,
     [](const fs::path& root, std::stop_token stop) {
       LuxTtsResourceDownloader::ensureModels(root, "gpu", {}, stop);
     },
     asOwn<LuxTtsError>("LuxTTS model download failed: ")},
    {"StyleTTS2", Repo::styletts2, std::nullopt, false,
     [](const fs::path& root, std::stop_token stop) {
       StyleTTS2ResourceDownloader::ensureDefaultModels(root, {}, stop);
     },
     asOwn<StyleTTS2Error>("StyleTTS2 download failed: ")},
    // A token bucket's models, fetched on their first need after the default set.
    {"StyleTTS2Bucket", Repo::styletts2, "t64", false,
     [](const fs::path& root, std::stop_token stop) {
       StyleTTS2ResourceDownloader::ensureBucket(64, root / Repo(Repo::styletts2).folderName(), stop);
     },
     asOwn<StyleTTS2Error>("StyleTTS2 download failed: bucket T=64 — ")},
    {"KokoroAne", Repo::kokoroAne, std::nullopt, false,
     [](const fs::path& root, std::stop_token stop) {
       KokoroAneResourceDownloader::ensureModels(KokoroAneVariant::english, root, {}, stop);
     },
     cancelled},
    {"SenseVoice", Repo::senseVoiceSmall, "fp16", true,
     [](const fs::path&, std::stop_token stop) {
       SenseVoiceModels::download(SenseVoiceEncoderPrecision::fp16, false, {}, stop);
     },
     cancelled},
    // Converting unless the set is there, then loading with its recovery round.
    {"SenseVoiceLoad", Repo::senseVoiceSmall, "fp16", true,
     [](const fs::path&, std::stop_token stop) {
       SenseVoiceModels::downloadAndLoad(SenseVoiceEncoderPrecision::fp16, {}, stop);
     },
     cancelled},
    {"ParakeetEouLoad", Repo::parakeetEou160, std::nullopt, false,
     [](const fs::path& root, std::stop_token stop) {
       StreamingAsrUtils::installAndLoad(
           Repo::parakeetEou160, root, ModelNames::ParakeetEOU::requiredModels(), {},
           AppLogger::shared("FamilyDownloadStopTest"), [](const fs::path&) {}, stop);
     },
     cancelled},
    {"Diarizer", Repo::diarizer, std::nullopt, false,
     [](const fs::path& root, std::stop_token stop) {
       DiarizerModels::download(root / Repo(Repo::diarizer).folderName(), std::nullopt, {}, stop);
     },
     cancelled},
    {"OfflineDiarizer", Repo::diarizer, std::string(ModelNames::OfflineDiarizer::variant), false,
     [](const fs::path& root, std::stop_token stop) {
       OfflineDiarizerModels::load(root, std::nullopt, {}, stop);
     },
     cancelled},
    {"NeuTts", Repo::neuTts, std::nullopt, false,
     [](const fs::path& root, std::stop_token stop) { NeuTtsModels::load(root, {}, stop); }, cancelled},
};

class FamilyDownloadStopTest : public ::testing::TestWithParam<Family> {
 protected:
  // Every name the hub gives the family, a compiled model as its archive, each held after
  // a few bytes.
  std::map<std::string, std::string> serveHeld() {
    const Family& family = GetParam();
    std::map<std::string, std::string> served;
    const auto subPath = family.repo.subPath();
    char seed = 'A';
    for (const std::string& name : ModelNames::getRequiredModelNames(family.repo, family.variant)) {
      const std::string local = name.ends_with(".mlmodelc") ? name + "/model.pt" : name;
      const std::string remote = subPath ? *subPath + "/" + local : local;
      served[local] = testing::patternBytes(256, seed++);
      env.hub.addFile(family.repo.remotePath(), remote, served[local]);
      env.hub.addFileFault(family.repo.remotePath(), remote, HttpFault::holdingAt(16));
    }
    return served;
  }
  fs::path setFolder() const {
    const Family& family = GetParam();
    const fs::path root =
        family.inPackageModels ? MLModelConfigurationUtils::defaultModelsDirectory() : models;
    return root / family.repo.folderName();
  }

  testing::HubTestEnvironment env;
  const fs::path models = env.folder / "synthesis-models";
};

TEST_P(FamilyDownloadStopTest, AStopDuringATransferEndsTheCallWithTheFamilysErrorAndNoFileHalfWritten) {
  const Family& family = GetParam();
  const std::map<std::string, std::string> served = serveHeld();
  fs::create_directories(models);

  std::stop_source stop;
  std::atomic<bool> ended = false;
  std::exception_ptr thrown;
  std::thread fetching([&] {
    try {
      family.fetch(models, stop.get_token());
    } catch (...) {
      thrown = std::current_exception();
    }
    ended = true;
  });
  bool held = false;
  while (!ended && !(held = env.hub.waitUntilHeld(std::chrono::milliseconds(50)))) {
  }
  stop.request_stop();
  // A call that misses the stop goes on to its end, each held file let go in turn.
  while (!ended)
    if (env.hub.waitUntilHeld(std::chrono::milliseconds(50))) env.hub.releaseHeld();
  fetching.join();

  ASSERT_TRUE(held) << "the call ended before the hub held a transfer";
  ASSERT_TRUE(thrown) << "the call ended without an error though it was stopped";
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    EXPECT_TRUE(family.stopped(error));
  }
  // A file the hub finished stands whole; the held one is nowhere in its place.
  std::size_t inPlace = 0;
  for (const auto& [path, bytes] : served) {
    const fs::path file = setFolder() / path;
    if (!fs::exists(file)) continue;
    ++inPlace;
    EXPECT_EQ(readFile(file), bytes) << path;
  }
  EXPECT_LT(inPlace, served.size()) << "every file is in place though one was held";
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyDownloadStopTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return info.param.name; });

}  // namespace
}  // namespace rivulet
