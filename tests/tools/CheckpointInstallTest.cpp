// A Parakeet set made the way the application downloads one: the loopback hub serves only
// the public checkpoint's hub folder, the download fetches its files (resuming a cut
// transfer), converts them into the models folder, removes them, and the set loads and
// transcribes. A checkpoint the converter refuses leaves nothing behind; a stopped
// conversion keeps the fetched checkpoint.
#include <gtest/gtest.h>

#include <filesystem>

#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "platform/net/FileHash.hpp"
#include "tests/tools/CheckpointHubTest.hpp"
#include "tests/tools/NoiseTranscription.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRepository = "nvidia/parakeet-tdt-0.6b-v3";
// The weights, the largest of the folder's files: the one whose transfers are cut.
constexpr const char* kWeights = "model.safetensors";

class CheckpointInstallTest : public testing::CheckpointHubTest {
 protected:
  CheckpointInstallTest() : CheckpointHubTest("QUEDRA_SYNTHETIC_CHECKPOINTS") {}
};

TEST_F(CheckpointInstallTest, DownloadFetchesConvertsAndRemovesTheCheckpointThenTranscribes) {
  serve(Repo::parakeetV3);
  hub.addFileFault(kRepository, kWeights, testing_support::HttpFault::cutAfter(1 << 20));
  std::vector<DownloadProgress> reports;
  const fs::path set =
      AsrModels::download(std::nullopt, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8,
                          [&](const DownloadProgress& progress) { reports.push_back(progress); });

  EXPECT_EQ(set, models() / "parakeet-tdt-0.6b-v3");
  EXPECT_TRUE(AsrModels::modelsExist(set, AsrModelVersion::v3, ParakeetEncoderPrecision::int8));
  EXPECT_EQ(testing_support::entryNames(models()),
            std::vector<std::string>{"parakeet-tdt-0.6b-v3"});  // checkpoint gone
  EXPECT_EQ(requestsFor("RivuletLabs/"), 0u);
  // The cut transfer resumed instead of starting over.
  bool resumed = false;
  for (const auto& request : hub.requests()) resumed |= request.header("range").has_value();
  EXPECT_TRUE(resumed);

  // Fetching fills 0 to 0.4, converting 0.4 to 0.5, the set stands at 0.5, then loading takes over.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().fractionCompleted, 0.0);
  const auto installed =
      std::find(reports.begin(), reports.end(), DownloadProgress{0.5, DownloadPhase::converting(1.0)});
  ASSERT_NE(installed, reports.end());
  for (auto it = reports.begin() + 1; it != installed; ++it)
    EXPECT_GE(it->fractionCompleted, (it - 1)->fractionCompleted);
  const auto fetched = std::find_if(reports.begin(), installed, [](const DownloadProgress& progress) {
    return progress.fractionCompleted == 0.4;
  });
  ASSERT_NE(fetched, installed);
  EXPECT_TRUE(std::any_of(reports.begin() + 1, fetched, [](const DownloadProgress& progress) {
    return progress.fractionCompleted > 0.0 && progress.fractionCompleted < 0.4;
  }));
  EXPECT_TRUE(std::any_of(fetched, installed, [](const DownloadProgress& progress) {
    return progress.fractionCompleted > 0.4 && progress.fractionCompleted < 0.5;
  }));

  const AsrModels loaded =
      AsrModels::load(set, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
  EXPECT_EQ(loaded.vocabulary.size(), 8192u);
  const ASRResult result = testing::transcribeNoise(loaded, 24000, 11);
  EXPECT_DOUBLE_EQ(result.duration, 1.5);

  // The next download finds the set and asks the hub for nothing.
  const std::size_t before = hub.requests().size();
  AsrModels::download(std::nullopt, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
  EXPECT_EQ(hub.requests().size(), before);
}

TEST_F(CheckpointInstallTest, ARefusedCheckpointLeavesNoSetAndNoCheckpoint) {
  serve(Repo::parakeetV3);
  hub.addFile(kRepository, kWeights, "this is not a safetensors file, just text the hub served");
  try {
    AsrModels::download(std::nullopt, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
    FAIL() << "a refused checkpoint must fail the download";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadError::Kind::conversionFailed);
    EXPECT_NE(std::string(error.what()).find("Failed to convert parakeet-tdt-0.6b-v3: "), std::string::npos)
        << error.what();
    EXPECT_NE(error.reason().find("is not a Parakeet TDT model folder"), std::string::npos) << error.reason();
  }
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{});
}

// The hub's listing of the folder is the checkpoint: a file served longer, shorter or with
// other bytes than listed, or a side file listed larger than one holds, never reaches the
// converter, and nothing of it stays.
TEST_F(CheckpointInstallTest, FilesOtherThanTheListingNamesNeverReachTheConverter) {
  const auto weightsSize =
      static_cast<std::int64_t>(fs::file_size(fixture() / "parakeet-tdt-0.6b-v3" / kWeights));
  struct Case {
    const char* name;
    const char* file;
    std::optional<std::int64_t> listedSize;
    std::optional<std::string> listedDigest;
    const char* error;  // in the description
  };
  const Case cases[] = {
      {"weights longer than listed", kWeights, weightsSize - 1000, std::nullopt, "server sent more than"},
      {"weights shorter than listed", kWeights, weightsSize + 1000, std::nullopt, "size mismatch"},
      {"weights of the listed size with other bytes", kWeights, std::nullopt, platform::sha256Of("other"),
       "SHA-256 mismatch"},
      {"a config.json listed at 1 GiB", "config.json", std::int64_t{1} << 30, std::nullopt,
       "a side file may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(models());
    serve(Repo::parakeetV3);
    if (c.listedSize) hub.setListedSize(kRepository, c.file, c.listedSize);
    if (c.listedDigest) hub.setListedSha256(kRepository, c.file, c.listedDigest);
    try {
      CheckpointInstaller::install(Repo::parakeetV3, models(), DownloadConfig::defaults(), {});
      ADD_FAILURE() << "the install must refuse the file";
    } catch (const DownloadError& error) {
      EXPECT_NE(error.errorDescription().find(c.error), std::string::npos) << error.errorDescription();
    }
    EXPECT_FALSE(fs::exists(models() / "parakeet-tdt-0.6b-v3"));
    const fs::path fetched =
        CheckpointInstaller::checkpointPath(PublicCheckpoint::of(Repo::parakeetV3).front(), models()) /
        c.file;
    EXPECT_FALSE(fs::exists(fetched));
    EXPECT_FALSE(fs::exists(fetched.string() + ".partial"));
  }
}

TEST_F(CheckpointInstallTest, AStoppedConversionKeepsTheCheckpointForTheNextAttempt) {
  serve(Repo::parakeetV3);
  std::stop_source stop;
  // By this report the converter is writing the set beside its folder; stopping kills it there.
  const auto onProgress = [&](const DownloadProgress& progress) {
    if (progress.fractionCompleted > 0.47) stop.request_stop();
  };
  EXPECT_THROW(CheckpointInstaller::install(Repo::parakeetV3, models(), DownloadConfig::defaults(),
                                            onProgress, stop.get_token()),
               CancellationError);
  // The fetched checkpoint stays for the next attempt, which converts it without fetching
  // it again, and lets it go once converted.
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{".checkpoints"});
  const std::size_t fetched = requestsFor(kWeights);
  EXPECT_TRUE(CheckpointInstaller::install(Repo::parakeetV3, models(), DownloadConfig::defaults(), {}));
  EXPECT_EQ(requestsFor(kWeights), fetched);
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{"parakeet-tdt-0.6b-v3"});
}

// A fetch that fails for good leaves no empty checkpoint folder in the models folder; a
// partial checkpoint stays there for the next attempt to resume.
TEST_F(CheckpointInstallTest, AFailedFetchLeavesOnlyWhatAResumeNeeds) {
  struct Case {
    const char* name;
    bool reachable;
    std::optional<testing_support::HttpFault> everyAttempt;
    std::vector<std::string> left;  // in the models folder afterwards
  };
  const Case cases[] = {
      {"no network", false, std::nullopt, {}},
      {"the hub fails every attempt", true, testing_support::HttpFault::statusCode(503), {}},
      {"every transfer is cut", true, testing_support::HttpFault::cutAfter(1 << 20), {".checkpoints"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::TemporaryDirectory models;
    testing_support::HubTestServer server;
    const PublicCheckpoint checkpoint = PublicCheckpoint::of(Repo::parakeetV3).front();
    for (const std::string& file : checkpoint.fetched())
      server.addFile(kRepository, file, testing_support::readFile(fixture() / "parakeet-tdt-0.6b-v3" / file));
    // Nothing listens on port 1 of the loopback.
    environment.set("REGISTRY_URL", c.reachable ? server.baseUrl() : "http://127.0.0.1:1");
    // Every file of the folder meets the fault; a cut spares the files smaller than the cut.
    if (c.everyAttempt)
      for (const std::string& file : checkpoint.fetched())
        for (int attempt = 0; attempt < 8; ++attempt) server.addFileFault(kRepository, file, *c.everyAttempt);
    // The downloader's own error, whichever it is, reaches the caller.
    EXPECT_ANY_THROW(
        CheckpointInstaller::install(Repo::parakeetV3, models.path(), DownloadConfig::defaults(), {}));
    EXPECT_EQ(testing_support::entryNames(models.path()), c.left);
    if (!c.left.empty()) {
      const fs::path partial =
          (CheckpointInstaller::checkpointPath(checkpoint, models.path()) / kWeights).string() + ".partial";
      EXPECT_GE(fs::file_size(partial), 1u << 20) << "kept for a resume";
    }
  }
}

TEST_F(CheckpointInstallTest, NoCheckpointOnTheHubOrNoneForTheSetInstallsNothing) {
  EXPECT_FALSE(CheckpointInstaller::install(Repo::parakeetV3, models(), DownloadConfig::defaults(), {}));
  EXPECT_FALSE(CheckpointInstaller::install(Repo::vad, models(), DownloadConfig::defaults(), {}));
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{});
}

}  // namespace
}  // namespace rivulet
