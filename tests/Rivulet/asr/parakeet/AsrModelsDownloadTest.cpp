// A Parakeet model set travelling the whole way: served by a loopback hub, downloaded into
// a models folder, loaded, transcribing; found in the cache the next time; recovered when a
// cached model is corrupt; its vocabulary fetched alone; cancelled and offline.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stop_token>

#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using platform::ComputeUnits;
using testing_support::readFile;
using testing_support::writeFile;
using testing_support::parakeet::AudioCodedModelSet;

// Built on first use and shared by the suite setup and transcribe(), so the audio is coded with
// the same set the models were written from.
const AudioCodedModelSet& codedSet() {
  static const AudioCodedModelSet set({{101, "\u2581hello", 2, 0.9f}, {102, "\u2581world", 1, 0.8f}});
  return set;
}

// Keeps one in-memory copy of the model files for the suite and gives each test its own hub and
// folder. The cache starts empty; a test that needs a filled one calls fillCache().
class AsrModelsDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Written once: compiling the TorchScript models takes a moment.
    testing_support::TemporaryDirectory scratch;
    codedSet().write(scratch.path());
    // Keys are paths relative to the set, with forward slashes on every platform, so one key
    // serves as the hub path and as the path under the set folder. The bytes are read into memory
    // because the scratch folder does not outlive this function.
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
      if (entry.is_regular_file()) {
        (*files)[fs::relative(entry.path(), scratch.path()).generic_string()] = readFile(entry.path());
      }
    }
  }
  void SetUp() override {
    for (const auto& [path, bytes] : *files) env.hub.addFile(remote, path, bytes);
  }

  // Writes straight to disk and not through the hub, so a later request count shows only what the
  // code under test asked for.
  void fillCache() const {
    for (const auto& [path, bytes] : *files) writeFile(setFolder / path, bytes);
  }
  std::size_t fileRequestCount() const {
    std::size_t count = 0;
    // Files of the set's repository; the public checkpoint is asked for first and is not there.
    for (const auto& request : env.hub.requests())
      count += request.path.find(remote + "/resolve/main/") != std::string::npos;
    return count;
  }
  // Proves that a loaded set really works, by running it on a WAV file that spells tokens 101 and
  // 102. The models must be loaded before the decoder state is made, since its size comes from the
  // manager's layer count.
  std::string transcribe(const AsrModels& models) const {
    AsrManager manager;
    manager.loadModels(models);
    TdtDecoderState state(manager.decoderLayerCount());
    testing_support::parakeet::CodedAudio audio(codedSet());
    audio.silence(3).say({101, 102});
    const auto bytes = AudioWAV::data(audio.samples(), 16000, false);
    const fs::path wav = env.folder / "dictation.wav";
    writeFile(wav, std::string(bytes.begin(), bytes.end()));
    return manager.transcribe(wav, state).text;
  }
  AsrModels load() const {
    return AsrModels::load(setFolder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
  }

  // Allocated once and kept until the process ends, so no test depends on when it would be
  // destroyed.
  inline static std::map<std::string, std::string>* files = new std::map<std::string, std::string>();
  // Must stay declared before setFolder, which is initialized from env.folder; members are
  // initialized in declaration order.
  testing::HubTestEnvironment env;
  const std::string remote = Repo(Repo::parakeetV3).remotePath();
  // The last component is the v3 set's own folder name, so the folder passed in and the folder the
  // set is stored in are the same.
  const fs::path setFolder = env.folder / "Models" / "parakeet-tdt-0.6b-v3";
};

TEST_F(AsrModelsDownloadTest, DownloadsLoadsAndTranscribesThenLoadsFromTheCacheAlone) {
  std::vector<DownloadProgress> reports;
  const AsrModels downloaded = AsrModels::downloadAndLoad(
      setFolder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8, std::nullopt,
      [&](const DownloadProgress& progress) { reports.push_back(progress); });
  EXPECT_EQ(transcribe(downloaded), "hello world");
  EXPECT_TRUE(AsrModels::modelsExist(setFolder, AsrModelVersion::v3, ParakeetEncoderPrecision::int8));
  for (const auto& [path, bytes] : *files) {
    // One request for each file covers downloading and loading together: the load steps must find
    // the files on disk and not fetch them again.
    EXPECT_EQ(env.hub.fileRequests(remote, path).size(), 1u) << path;
    EXPECT_EQ(readFile(setFolder / path), bytes) << path;
  }
  // The first model step carries the download; each of the eight steps (four to download,
  // four to load) ends its own run at 1.0.
  EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const DownloadProgress& progress) {
    return progress.phase.kind == DownloadPhase::Kind::downloading && progress.phase.totalFiles > 0;
  }));
  EXPECT_EQ(std::count(reports.begin(), reports.end(), DownloadProgress{1.0, DownloadPhase::compiling("")}),
            8);

  // Clears the first download's requests, so the empty list checked below covers both the repeated
  // download and the load from the cache.
  env.hub.clearRequests();
  EXPECT_EQ(AsrModels::download(setFolder, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8),
            setFolder);
  const AsrModels cached = load();
  EXPECT_TRUE(env.hub.requests().empty());
  // No compute units were given to load(), so these are the defaults: the preprocessor stays on
  // the CPU while the encoder may use the Neural Engine.
  EXPECT_EQ(cached.preprocessor->configuration().computeUnits, ComputeUnits::cpuOnly);
  EXPECT_EQ(cached.encoder->configuration().computeUnits, ComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(transcribe(cached), "hello world");
}

TEST_F(AsrModelsDownloadTest, ACorruptCachedModelIsDeletedDownloadedAgainAndLoaded) {
  fillCache();
  const fs::path weights = setFolder / "Encoder.mlmodelc" / "model.pt";
  // Cutting the file to 64 bytes keeps it present, so a check for existence still passes and only
  // loading it can reveal the damage.
  writeFile(weights, readFile(weights).substr(0, 64));
  writeFile(setFolder / "stale.bin", "left by an older download");

  EXPECT_EQ(transcribe(load()), "hello world");
  EXPECT_EQ(readFile(weights), files->at("Encoder.mlmodelc/model.pt"));
  EXPECT_FALSE(fs::exists(setFolder / "stale.bin")) << "the whole set folder was purged";
  // Recovery fetches the complete set again, intact files included, because the purge removed them
  // too.
  EXPECT_EQ(fileRequestCount(), files->size());
  // Exactly one failure is logged, so the first retry after the purge must succeed.
  EXPECT_EQ(env.downloadLogsContaining("First load failed: ").size(), 1u);
}

TEST_F(AsrModelsDownloadTest, AVocabularyMissingAfterTheModelsIsFetchedAlone) {
  fillCache();
  fs::remove(setFolder / "parakeet_vocab.json");
  AsrModels::download(setFolder, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
  // The models are still in place, so the single request allowed here has to be the vocabulary,
  // which the next line confirms.
  ASSERT_EQ(fileRequestCount(), 1u);
  EXPECT_EQ(env.hub.fileRequests(remote, "parakeet_vocab.json").size(), 1u);
  EXPECT_EQ(readFile(setFolder / "parakeet_vocab.json"), files->at("parakeet_vocab.json"));
  // The set's repository is not listed (the public checkpoint's is, and the hub has none).
  std::size_t setListings = 0;
  // rfind with position 0 can match only at the start, which makes this a prefix test; the bool
  // adds 0 or 1.
  for (const auto& request : env.hub.requests())
    setListings += request.path.rfind("/api/models/" + remote + "/", 0) == 0;
  EXPECT_EQ(setListings, 0u);
  const auto messages = env.logs.messages("AsrModels");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Downloaded vocabulary parakeet_vocab.json (0 KB)"),
            messages.end());
}

TEST_F(AsrModelsDownloadTest, ACancelledDownloadStopsAndKeepsWhatItHas) {
  std::stop_source stop;
  // Requests the stop from inside the progress callback once one file is complete. That leaves
  // something on disk to keep and other files still to be fetched.
  const auto cancelOnFirstFile = [&](const DownloadProgress& progress) {
    if (progress.phase.kind == DownloadPhase::Kind::downloading && progress.phase.completedFiles > 0) {
      stop.request_stop();
    }
  };
  EXPECT_THROW(AsrModels::download(setFolder, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8,
                                   cancelOnFirstFile, stop.get_token()),
               CancellationError);
  EXPECT_LT(fileRequestCount(), files->size());
  // A cancellation must not be taken for a failed load, since that path deletes the set folder and
  // downloads again.
  EXPECT_TRUE(env.downloadLogsContaining("First load failed: ").empty());
  EXPECT_FALSE(fs::is_empty(setFolder)) << "a cancellation never purges";

  // Already cancelled: no step starts.
  env.hub.clearRequests();
  // A stop request cannot be withdrawn, so the same source gives load() a token that is already
  // stopped.
  EXPECT_THROW(AsrModels::load(setFolder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8,
                               std::nullopt, {}, stop.get_token()),
               CancellationError);
  EXPECT_TRUE(env.hub.requests().empty());
}

TEST_F(AsrModelsDownloadTest, OfflineAMissingModelIsReportedAndNothingIsRequested) {
  fillCache();
  fs::remove_all(setFolder / "JointDecisionv3.mlmodelc");
  // Set only after the cache has been filled and the joint removed. From here a missing model must
  // be reported, not fetched.
  testing::OfflineGuard offline;
  try {
    load();
    // Reached only if load() returns; without it the test would pass when nothing is thrown.
    FAIL() << "expected modelMissing";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadError::Kind::modelMissing);
    // Only the absent model is listed, not the whole set, so the message tells the user exactly
    // what is needed.
    EXPECT_EQ(error.missing(), std::vector<std::string>{"JointDecisionv3.mlmodelc"});
  }
  EXPECT_TRUE(env.hub.requests().empty());
  EXPECT_TRUE(fs::exists(setFolder / "Encoder.mlmodelc" / "model.pt")) << "offline, the cache is kept";
}

}  // namespace
}  // namespace rivulet
