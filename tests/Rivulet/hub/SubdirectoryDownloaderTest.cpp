/*
 * Exercises SubdirectoryDownloader::download on a folder of ten voice files served by the hub of
 * HubTestEnvironment. SetUp delays each voice so that transfers can overlap, and adds a subfolder
 * that the skip callback turns down as well as a file outside the folder. The tests then check the
 * files on disk, the number of simultaneous transfers, the progress and log lines, and what
 * remains after one transfer fails.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/SubdirectoryDownloader.hpp"
#include "tests/Rivulet/hub/ProgressLog.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing::patternBytes;
using testing::ProgressLog;
using testing_support::HttpFault;
using testing_support::readFile;

class SubdirectoryDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 10; ++i) {
      const std::string path = "ANE/voices/voice" + std::to_string(i) + ".bin";
      env.hub.addFile(kokoro, path, patternBytes(2000, static_cast<char>(i)));
      // Stalling before the first byte keeps a transfer open for 60 ms, long enough for others to
      // start beside it.
      env.hub.addFileFault(kokoro, path, HttpFault::stallAfter(0, std::chrono::milliseconds(60)));
    }
    env.hub.addFile(kokoro, "ANE/voices/extra/skipped.bin", "skip me");
    env.hub.addFile(kokoro, "ANE/other.bin", "not in the folder");
  }
  // The callback is given the remote path of a folder. Refusing ANE/voices/extra keeps out its
  // files and even the request that would list it.
  void downloadVoices(DownloadConfig config, const ProgressHandler& progress = nullptr) {
    SubdirectoryDownloader::download(
        {.repo = Repo::kokoroAne,
         .subdirectory = "ANE/voices",
         .destination = destination,
         .config = config,
         .progress = progress,
         .shouldSkip = [](const std::string& path) { return path == "ANE/voices/extra"; }});
  }
  // Declared before models and destination because both are built from env.folder.
  testing::HubTestEnvironment env;
  const fs::path models = env.folder / "models";
  const std::string kokoro = Repo(Repo::kokoroAne).remotePath();
  const fs::path destination = env.folder / "voices-destination";
};

TEST_F(SubdirectoryDownloaderTest, DownloadsUpToTheConfiguredNumberOfFilesAtOnce) {
  DownloadConfig config;
  config.maxConcurrentFiles = 4;
  ProgressLog progress;
  downloadVoices(config, progress.handler());
  for (int i = 0; i < 10; ++i) {
    // The remote path is kept in full below the destination, so voice0.bin ends up in ANE/voices
    // there, not directly in the folder.
    EXPECT_EQ(readFile(destination / "ANE" / "voices" / ("voice" + std::to_string(i) + ".bin")),
              patternBytes(2000, static_cast<char>(i)));
  }
  EXPECT_FALSE(fs::exists(destination / "ANE" / "voices" / "extra"));
  // How many transfers overlap depends on scheduling; the bound must hold.
  EXPECT_LE(env.hub.maxConcurrentFileTransfers(), 4);
  EXPECT_GE(env.hub.maxConcurrentFileTransfers(), 1);
  for (const auto& request : env.hub.requests()) EXPECT_EQ(request.path.find("/extra"), std::string::npos);

  // The size is asserted first because the next two lines index into the reports.
  ASSERT_GE(progress.reports.size(), 3u);
  EXPECT_EQ(progress.reports[0], (DownloadProgress{0.0, DownloadPhase::listing()}));
  EXPECT_EQ(progress.reports[1], (DownloadProgress{0.0, DownloadPhase::downloading(0, 10)}));
  // The fraction runs up to 1.0 here: a subdirectory download uses the whole scale.
  EXPECT_EQ(progress.reports.back(), (DownloadProgress{1.0, DownloadPhase::downloading(10, 10)}));
  progress.expectNeverDecreasing();
  // With ten files a line is logged after every fifth one.
  EXPECT_EQ(
      env.downloadLogsContaining(" ANE/voices files"),
      (std::vector<std::string>{"Downloaded 5/10 ANE/voices files", "Downloaded 10/10 ANE/voices files"}));

  // Present files count as done, without log lines or requests.
  env.hub.clearRequests();
  ProgressLog again;
  downloadVoices(config, again.handler());
  EXPECT_EQ(again.reports.back(), (DownloadProgress{1.0, DownloadPhase::downloading(10, 10)}));
  // Only the requests were cleared, not the log, so the two lines of the first run are still there
  // and the second run has added none.
  EXPECT_EQ(env.downloadLogsContaining(" ANE/voices files").size(), 2u);
  EXPECT_EQ(env.hub.requests().size(), 1u) << "the listing only";
}

TEST_F(SubdirectoryDownloaderTest, AConcurrencyBelowOneMeansOneFileAtATime) {
  DownloadConfig config;
  // Zero is treated as one. Taken literally it would let no transfer start.
  config.maxConcurrentFiles = 0;
  downloadVoices(config);
  EXPECT_EQ(env.hub.maxConcurrentFileTransfers(), 1);
  EXPECT_TRUE(fs::exists(destination / "ANE" / "voices" / "voice9.bin"));
}

TEST_F(SubdirectoryDownloaderTest, AFailingTransferEndsTheDownloadAfterTheOthersStopped) {
  env.hub.addFile(kokoro, "ANE/voices/broken.bin", "listed first");
  // A 404 is not retried, so the failure arrives early, while voices started alongside may still
  // be stalled.
  env.hub.addFileFault(kokoro, "ANE/voices/broken.bin", HttpFault::statusCode(404));
  DownloadConfig config;
  config.maxConcurrentFiles = 4;
  try {
    downloadVoices(config);
    FAIL() << "expected the 404 to end the download";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadError::Kind::downloadFailed);
    EXPECT_EQ(error.path(), "ANE/voices/broken.bin");
  }
  // Nothing is still writing: the partial files stay as they are.
  std::map<fs::path, std::uintmax_t> sizes;
  for (const auto& entry : fs::recursive_directory_iterator(destination)) {
    // Folders are left out, as only regular files have a size worth comparing.
    if (entry.is_regular_file()) sizes[entry.path()] = entry.file_size();
  }
  // Longer than the 60 ms stall, so a transfer that was still alive would have time to write and
  // change a size.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const auto& [path, size] : sizes) EXPECT_EQ(fs::file_size(path), size) << path;
  // The last voice had not been started when the failure came, and no new file may begin after it.
  EXPECT_FALSE(fs::exists(destination / "ANE" / "voices" / "voice9.bin"));
}

TEST_F(SubdirectoryDownloaderTest, OfflineTheDownloadFailsBeforeAnyRequest) {
  testing::OfflineGuard offline;
  try {
    SubdirectoryDownloader::download(
        {.repo = Repo::kokoroAne, .subdirectory = "voices", .destination = models});
    FAIL() << "expected networkDisabled";
  } catch (const DownloadError& error) {
    // The text joins the repository's name, which already ends in ANE, with the subdirectory
    // passed in.
    EXPECT_EQ(error.operation(), "download(kokoro-82m-coreml/ANE/voices)");
  }
  EXPECT_TRUE(env.hub.requests().empty());
}

}  // namespace
}  // namespace rivulet
