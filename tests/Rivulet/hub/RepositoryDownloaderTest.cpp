/*
 * Runs RepositoryDownloader::download against the hub of HubTestEnvironment. Tests register files,
 * listed sizes and transfer faults, start a download, then look at the folder on disk, the
 * requests the hub received, the log lines and the progress reports. Together they pin which files
 * are selected, how an interrupted file is continued, when a missing model is reported and how two
 * downloads share a folder. Several tests run a second download in the same folder, so requests
 * are cleared in between to count the new ones alone.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/RepositoryDownloader.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "platform/net/HttpError.hpp"
#include "tests/Rivulet/hub/ProgressLog.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing::patternBytes;
using testing::ProgressLog;
using testing_support::HttpFault;
using testing_support::readFile;

class RepositoryDownloaderTest : public ::testing::Test {
 protected:
  // Has to stay the first member: models and repoFolder are built from env.folder, and members are
  // initialised in the order of declaration.
  testing::HubTestEnvironment env;
  const std::string parakeet = Repo(Repo::parakeetV3).remotePath();
  const fs::path models = env.folder / "models";
  const fs::path repoFolder = models / "parakeet-tdt-0.6b-v3";

  // The second patternBytes argument is the length of the folder name, so a test can work out the
  // expected bytes without storing them. Decoder.mlmodelc has 16 characters, hence the
  // patternBytes(3000, 16) further down.
  void addCompiledModel(const std::string& repo, const std::string& folder, std::size_t size = 1500) {
    env.hub.addFile(repo, folder + "/model.pt", patternBytes(size, static_cast<char>(folder.size())));
    env.hub.addFile(repo, folder + "/model.json", "{\"inputs\":[]}");
  }
  // Adds more than a download should take. The required bundles, the vocabulary and notes.txt are
  // expected on disk; README.md and the bundle Encoder_v2.mlmodelc, which is not a required name,
  // are expected to be left out.
  void addParakeet() {
    for (const auto& name : ModelNames::getRequiredModelNames(Repo::parakeetV3, std::nullopt))
      addCompiledModel(parakeet, name);
    env.hub.addFile(parakeet, "parakeet_vocab.json", "{\"0\":\"a\"}");
    env.hub.addFile(parakeet, "notes.txt", "notes");
    env.hub.addFile(parakeet, "README.md", "# readme");
    addCompiledModel(parakeet, "Encoder_v2.mlmodelc");
  }
  void downloadParakeet(const ProgressHandler& progress = nullptr, std::stop_token stop = {}) {
    RepositoryDownloader::download(
        {.repo = Repo::parakeetV3, .modelsDirectory = models, .progress = progress}, stop);
  }
  // Names in extra count as required on top of the repository's own, which lets a test ask for a
  // file that the selection does not pick up.
  DownloadError downloadError(Repo repo, const ModelNameSet& extra = {}) {
    return testing::thrownDownloadError([&] {
      RepositoryDownloader::download(
          {.repo = repo, .modelsDirectory = models, .additionalModelNames = extra});
    });
  }
};

TEST_F(RepositoryDownloaderTest, BringsTheRequiredModelsAndLooseFilesIntoTheRepositoryFolder) {
  addParakeet();
  ProgressLog progress;
  downloadParakeet(progress.handler());

  for (const auto& name : ModelNames::getRequiredModelNames(Repo::parakeetV3, std::nullopt)) {
    EXPECT_EQ(readFile(repoFolder / name / "model.pt"), patternBytes(1500, static_cast<char>(name.size())))
        << name;
    EXPECT_TRUE(fs::exists(repoFolder / name / "model.json"));
  }
  EXPECT_TRUE(fs::exists(repoFolder / "parakeet_vocab.json"));
  EXPECT_TRUE(fs::exists(repoFolder / "notes.txt"));
  EXPECT_FALSE(fs::exists(repoFolder / "README.md"));
  EXPECT_FALSE(fs::exists(repoFolder / "Encoder_v2.mlmodelc"));
  // Data is written under a .partial name until a file is complete, so a leftover at any depth
  // would mean an unfinished file.
  for (const auto& entry : fs::recursive_directory_iterator(repoFolder))
    EXPECT_NE(entry.path().extension(), ".partial") << entry.path();

  ASSERT_FALSE(progress.reports.empty());
  EXPECT_EQ(progress.reports.front(), (DownloadProgress{0.0, DownloadPhase::listing()}));
  // Four required bundles with two files each, plus the vocabulary and notes.txt, make 10. The
  // fraction ends at 0.5 although all files are in, because downloading fills only the first half
  // of the scale.
  EXPECT_EQ(progress.reports.back(), (DownloadProgress{0.5, DownloadPhase::downloading(10, 10)}));
  progress.expectNeverDecreasing();
  EXPECT_EQ(env.downloadLogsContaining("Downloaded all required models for parakeet-tdt-0.6b-v3").size(), 1u);

  // Everything is there now: a listing and the final check, no file request.
  env.hub.clearRequests();
  ProgressLog again;
  downloadParakeet(again.handler());
  EXPECT_EQ(again.reports, (std::vector<DownloadProgress>{{0.0, DownloadPhase::listing()}}));
  // Calling rfind with position 0 tests for a prefix: a match can only be found at the very start
  // of the path.
  for (const auto& request : env.hub.requests()) EXPECT_EQ(request.path.rfind("/api/models/", 0), 0u);
}

TEST_F(RepositoryDownloaderTest, AnInterruptedDownloadResumesWithTheBytesAlreadyOnDisk) {
  addParakeet();
  // Takes the place of the 1500-byte model added above. With 3000 bytes, four cuts of 500 still
  // leave 1000 to fetch.
  addCompiledModel(parakeet, "Decoder.mlmodelc", 3000);
  // One cut for each attempt of the first download, so its retries run out. None is left for the
  // second download, which can then finish.
  for (int i = 0; i < 4; ++i)
    env.hub.addFileFault(parakeet, "Decoder.mlmodelc/model.pt", HttpFault::cutAfter(500));
  ProgressLog progress;
  try {
    // The transport error of the last attempt arrives as HttpError itself, not wrapped in a
    // DownloadError.
    downloadParakeet(progress.handler());
    FAIL() << "expected the cut transfer to fail";
  } catch (const platform::HttpError& error) {
    EXPECT_EQ(error.code(), platform::HttpError::Code::networkConnectionLost);
  }
  const fs::path partial = repoFolder / "Decoder.mlmodelc" / "model.pt.partial";
  // Each attempt continues where the one before it stopped: 500, 1000, 1500, 2000. Starting over
  // would leave 500.
  EXPECT_EQ(fs::file_size(partial), 2000u) << "four attempts of 500 bytes each";
  EXPECT_FALSE(fs::exists(repoFolder / "Decoder.mlmodelc" / "model.pt"));

  progress.expectNeverDecreasing();

  env.hub.clearRequests();
  ProgressLog resumedProgress;
  downloadParakeet(resumedProgress.handler());
  EXPECT_EQ(readFile(repoFolder / "Decoder.mlmodelc" / "model.pt"), patternBytes(3000, 16));
  const auto resumed = env.hub.fileRequests(parakeet, "Decoder.mlmodelc/model.pt");
  ASSERT_EQ(resumed.size(), 1u);
  // The offset is the size of the partial file left by the earlier download, so resuming works
  // across separate calls and not just between retries.
  EXPECT_EQ(resumed[0].header("range"), "bytes=2000-");
  // All three pauses belong to the first download; the second succeeds at once and adds none.
  EXPECT_EQ(env.pauses(), (std::vector<double>{1.0, 2.0, 4.0}));
  resumedProgress.expectNeverDecreasing();
}

TEST_F(RepositoryDownloaderTest, ASubPathIsFlattenedAndLooseFilesAreFoundAtTheRoot) {
  const Repo eou = Repo::parakeetEou160;
  const std::string remote = eou.remotePath();
  for (const char* name : {"streaming_encoder.mlmodelc", "decoder.mlmodelc", "joint_decision.mlmodelc"}) {
    addCompiledModel(remote, std::string("160ms/") + name);
    // The bundles under 320ms carry the same names as those under 160ms, so selecting by bundle
    // name alone would fetch both sets.
    addCompiledModel(remote, std::string("320ms/") + name);
  }
  // Lies at the root, outside the 160ms folder, and is still expected next to the bundles.
  env.hub.addFile(remote, "vocab.json", "{}");
  env.hub.addFile(remote, "160ms/extra.bin", "bin");
  env.hub.addFile(remote, "160ms/nested/tokens.model", "model");
  // Inside the sub-path .bin and .model files are taken at any depth but this .txt is not, whereas
  // notes.txt at the root of the other repository is.
  env.hub.addFile(remote, "160ms/ignored.txt", "txt");

  RepositoryDownloader::download({.repo = eou, .modelsDirectory = models});
  const fs::path folder = models / "parakeet-eou-streaming" / "160ms";
  EXPECT_TRUE(fs::exists(folder / "streaming_encoder.mlmodelc" / "model.pt"));
  EXPECT_TRUE(fs::exists(folder / "vocab.json"));
  EXPECT_TRUE(fs::exists(folder / "extra.bin"));
  EXPECT_TRUE(fs::exists(folder / "nested" / "tokens.model"));
  EXPECT_FALSE(fs::exists(folder / "ignored.txt"));
  // The remote prefix is removed: 160ms/extra.bin is stored as extra.bin in a folder already named
  // 160ms, not in a second 160ms below it.
  EXPECT_FALSE(fs::exists(folder / "160ms"));
  for (const auto& request : env.hub.requests()) EXPECT_EQ(request.path.find("320ms"), std::string::npos);
}

TEST_F(RepositoryDownloaderTest, ARequiredNameStillAbsentAtTheEndIsReported) {
  addParakeet();
  env.hub.addFile(parakeet, "tokenizer.model", "m");  // loose and neither .json nor .txt: not listed
  // The hub does hold this file, but the selection passes over it. The other files are downloaded
  // first and the check at the end then raises the error.
  const auto error = downloadError(Repo::parakeetV3, {"tokenizer.model"});
  EXPECT_EQ(error.kind(), DownloadError::Kind::modelNotFound);
  EXPECT_EQ(error.errorDescription(), "Model file not found: tokenizer.model");
  EXPECT_TRUE(fs::exists(repoFolder / "Decoder.mlmodelc" / "model.pt")) << "what was downloaded stays";
}

TEST_F(RepositoryDownloaderTest, AMissingModelBundleIsReportedByItsName) {
  for (const char* name : {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "JointDecisionv3.mlmodelc"})
    addCompiledModel(parakeet, name);
  // The hub has no file at all for Decoder.mlmodelc, and the error names the bundle, not a file
  // inside it.
  const auto error = downloadError(Repo::parakeetV3);
  EXPECT_EQ(error.errorDescription(), "Model file not found: Decoder.mlmodelc");
}

TEST_F(RepositoryDownloaderTest, OfflineTheDownloadFailsBeforeAnyRequest) {
  testing::OfflineGuard offline;
  EXPECT_EQ(downloadError(Repo::parakeetV3).operation(), "download(parakeet-tdt-0.6b-v3)");
  EXPECT_TRUE(env.hub.requests().empty());
  // The offline check comes before any work on disk, so not even an empty folder is created.
  EXPECT_FALSE(fs::exists(repoFolder));
}

TEST_F(RepositoryDownloaderTest, EmptyAndUnsizedFilesAndTheProgressLogLines) {
  const std::string vad = Repo(Repo::vad).remotePath();
  const std::string bundle = std::string(ModelNames::VAD::sileroVadFile);
  addCompiledModel(vad, bundle);
  // These nine files, the bundle's model.pt and model.json, and empty.json make the 12 files of
  // the log line.
  for (int i = 0; i < 9; ++i)
    env.hub.addFile(vad, bundle + "/weights/part" + std::to_string(i) + ".bin", "data");
  env.hub.addFile(vad, "empty.json", "");
  // With no listed size there is nothing to compare the received bytes against, and the file still
  // has to arrive complete.
  env.hub.setListedSize(vad, bundle + "/model.json", std::nullopt);

  RepositoryDownloader::download({.repo = Repo::vad, .modelsDirectory = models});
  const fs::path folder = models / "silero-vad";
  EXPECT_EQ(fs::file_size(folder / "empty.json"), 0u);
  // A file listed with 0 bytes is created locally without asking the hub for it.
  EXPECT_TRUE(env.hub.fileRequests(vad, "empty.json").empty());
  EXPECT_EQ(readFile(folder / bundle / "model.json"), "{\"inputs\":[]}");
  EXPECT_EQ(env.downloadLogsContaining("Found 12 files to download").size(), 1u);
  // Progress is logged at the tenth file and at the last one, not for every file.
  const auto lines = env.downloadLogsContaining("/12 files");
  EXPECT_EQ(lines, (std::vector<std::string>{"Downloaded 10/12 files", "Downloaded 12/12 files"}));
}

TEST_F(RepositoryDownloaderTest, TwoDownloadsOfOneFolderAtOnceFetchEachFileOnce) {
  addParakeet();
  // The 200 ms stall holds the first transfer open, which gives the other thread time to reach the
  // same file while it is incomplete.
  env.hub.addFileFault(parakeet, "Encoder.mlmodelc/model.pt",
                       HttpFault::stallAfter(100, std::chrono::milliseconds(200)));
  // An exception that leaves a thread function ends the process, so each thread stores its own in
  // a separate slot. The slots are read only after both joins.
  std::exception_ptr errors[2];
  std::thread first([&] {
    try {
      downloadParakeet();
    } catch (...) {
      errors[0] = std::current_exception();
    }
  });
  std::thread second([&] {
    try {
      downloadParakeet();
    } catch (...) {
      errors[1] = std::current_exception();
    }
  });
  first.join();
  second.join();
  EXPECT_FALSE(errors[0]);
  EXPECT_FALSE(errors[1]);
  EXPECT_EQ(readFile(repoFolder / "Encoder.mlmodelc" / "model.pt"), patternBytes(1500, 16));
  // Two independent downloads would show two requests here. One request and the right content mean
  // that one call used the file fetched by the other.
  EXPECT_EQ(env.hub.fileRequests(parakeet, "Encoder.mlmodelc/model.pt").size(), 1u);
  EXPECT_EQ(env.hub.fileRequests(parakeet, "Decoder.mlmodelc/model.pt").size(), 1u);
}

}  // namespace
}  // namespace rivulet
