/*
 * Runs ModelHub::download and ModelHub::downloadSubdirectory against a scripted hub and a
 * temporary folder. Tests put files and faults into env.hub, start a download, then compare the
 * files on disk, the recorded requests, the pauses, the log lines and the progress reports. Faults
 * must be queued before the download they should hit, and requests cleared between two downloads
 * that are judged separately. The sub-directory fixture builds on the first one and adds slow
 * files for the concurrency tests.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/net/HttpError.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing_support::HttpFault;
using testing_support::readFile;

// Collects the reports of one download. The mutex covers the appends made through the handler; the
// checks read reports without it, so they belong after the download has returned. The handler
// points back to this object, which must outlive the download.
struct ProgressLog {
  ProgressHandler handler() {
    return [this](const DownloadProgress& progress) {
      platform::MutexLock lock(mutex);
      reports.push_back(progress);
    };
  }
  // Compares neighbours with <=, so repeated fractions pass, and a log with zero or one report
  // passes without a comparison. ASSERT_LE leaves just this helper at the first drop; the calling
  // test carries on.
  void expectNeverDecreasing() const {
    for (std::size_t i = 1; i < reports.size(); ++i)
      ASSERT_LE(reports[i - 1].fractionCompleted, reports[i].fractionCompleted) << "report " << i;
  }
  platform::Mutex mutex;
  std::vector<DownloadProgress> reports;
};

// Makes predictable text from the 23 letters A to W, so an expected file can be rebuilt from its
// size and seed. With seed 16 the text starts at 'Q', reaches 'W' at index 6 and goes back to 'A'
// at index 7, since (7 + 16) % 23 is 0.
std::string bytes(std::size_t size, char seed) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('A' + (i + seed) % 23);
  return text;
}

class ModelHubDownloadTest : public ::testing::Test {
 protected:
  testing::HubTestEnvironment env;
  const std::string parakeet = Repo(Repo::parakeetV3).remotePath();
  // Built from env.folder, so env has to be declared before it; repoFolder depends on models in
  // the same way.
  const fs::path models = env.folder / "models";
  const fs::path repoFolder = models / "parakeet-tdt-0.6b-v3";

  // Seeds model.pt with the length of the folder name, which lets a test recompute the content:
  // "Decoder.mlmodelc" has 16 characters, hence bytes(1500, 16). Names of equal length, such as
  // Encoder.mlmodelc and Decoder.mlmodelc, get equal content.
  void addCompiledModel(const std::string& repo, const std::string& folder, std::size_t size = 1500) {
    env.hub.addFile(repo, folder + "/model.pt", bytes(size, static_cast<char>(folder.size())));
    env.hub.addFile(repo, folder + "/model.json", "{\"inputs\":[]}");
  }
  // Offers more than a download should take. The four required bundles with two files each, plus
  // the vocabulary and notes.txt, make the 10 expected files; README.md and Encoder_v2.mlmodelc
  // must be left behind.
  void addParakeet() {
    for (const auto& name : ModelNames::getRequiredModelNames(Repo::parakeetV3, std::nullopt))
      addCompiledModel(parakeet, name);
    env.hub.addFile(parakeet, "parakeet_vocab.json", "{\"0\":\"a\"}");
    env.hub.addFile(parakeet, "notes.txt", "notes");
    env.hub.addFile(parakeet, "README.md", "# readme");
    addCompiledModel(parakeet, "Encoder_v2.mlmodelc");
  }
  void downloadParakeet(const ProgressHandler& progress = nullptr, std::stop_token stop = {}) {
    ModelHub::download(Repo::parakeetV3, models, std::nullopt, {}, {}, progress, std::nullopt, stop);
  }
  // Returns the error so that tests can inspect its fields. FAIL() can't be used here because it
  // returns without a value, so a download that succeeds is recorded with ADD_FAILURE and an
  // unrelated error is returned. Other exception types pass through to the test.
  DownloadError downloadError(Repo repo, const ModelNameSet& extra = {}) {
    try {
      ModelHub::download(repo, models, std::nullopt, extra, {}, nullptr);
    } catch (const DownloadError& error) {
      return error;
    }
    ADD_FAILURE() << "expected a DownloadError";
    return DownloadError::invalidResponse();
  }
};

TEST_F(ModelHubDownloadTest, BringsTheRequiredModelsAndLooseFilesIntoTheRepositoryFolder) {
  addParakeet();
  ProgressLog progress;
  downloadParakeet(progress.handler());

  for (const auto& name : ModelNames::getRequiredModelNames(Repo::parakeetV3, std::nullopt)) {
    EXPECT_EQ(readFile(repoFolder / name / "model.pt"), bytes(1500, static_cast<char>(name.size()))) << name;
    EXPECT_TRUE(fs::exists(repoFolder / name / "model.json"));
  }
  EXPECT_TRUE(fs::exists(repoFolder / "parakeet_vocab.json"));
  EXPECT_TRUE(fs::exists(repoFolder / "notes.txt"));
  EXPECT_FALSE(fs::exists(repoFolder / "README.md"));
  EXPECT_FALSE(fs::exists(repoFolder / "Encoder_v2.mlmodelc"));
  for (const auto& entry : fs::recursive_directory_iterator(repoFolder))
    EXPECT_NE(entry.path().extension(), ".partial") << entry.path();

  ASSERT_FALSE(progress.reports.empty());
  EXPECT_EQ(progress.reports.front(), (DownloadProgress{0.0, DownloadPhase::listing()}));
  // The fraction ends at 0.5 although 10 of 10 files are done; loadModels reports the other half
  // while it compiles.
  EXPECT_EQ(progress.reports.back(), (DownloadProgress{0.5, DownloadPhase::downloading(10, 10)}));
  progress.expectNeverDecreasing();
  EXPECT_EQ(env.downloadLogsContaining("Downloaded all required models for parakeet-tdt-0.6b-v3").size(), 1u);

  // Everything is there now: a listing and the final check, no file request.
  env.hub.clearRequests();
  ProgressLog again;
  downloadParakeet(again.handler());
  EXPECT_EQ(again.reports, (std::vector<DownloadProgress>{{0.0, DownloadPhase::listing()}}));
  for (const auto& request : env.hub.requests()) EXPECT_EQ(request.path.rfind("/api/models/", 0), 0u);
}

TEST_F(ModelHubDownloadTest, AnInterruptedDownloadResumesWithTheBytesAlreadyOnDisk) {
  addParakeet();
  addCompiledModel(parakeet, "Decoder.mlmodelc", 3000);
  // One fault is used up per request. Four of them cut the four attempts of the first download,
  // which leaves 2000 of the 3000 bytes, and the second download then meets a healthy file.
  for (int i = 0; i < 4; ++i)
    env.hub.addFileFault(parakeet, "Decoder.mlmodelc/model.pt", HttpFault::cutAfter(500));
  ProgressLog progress;
  try {
    downloadParakeet(progress.handler());
    FAIL() << "expected the cut transfer to fail";
  } catch (const platform::HttpError& error) {
    EXPECT_EQ(error.code(), platform::HttpError::Code::networkConnectionLost);
  }
  const fs::path partial = repoFolder / "Decoder.mlmodelc" / "model.pt.partial";
  EXPECT_EQ(fs::file_size(partial), 2000u) << "four attempts of 500 bytes each";
  EXPECT_FALSE(fs::exists(repoFolder / "Decoder.mlmodelc" / "model.pt"));

  progress.expectNeverDecreasing();

  env.hub.clearRequests();
  ProgressLog resumedProgress;
  downloadParakeet(resumedProgress.handler());
  EXPECT_EQ(readFile(repoFolder / "Decoder.mlmodelc" / "model.pt"), bytes(3000, 16));
  const auto resumed = env.hub.fileRequests(parakeet, "Decoder.mlmodelc/model.pt");
  ASSERT_EQ(resumed.size(), 1u);
  // The request asks for just the 1000 bytes that are missing, starting at offset 2000.
  EXPECT_EQ(resumed[0].header("range"), "bytes=2000-");
  // The list still holds the pauses of the first download: three waits between four attempts,
  // doubling from 1.0. The resumed download added none.
  EXPECT_EQ(env.pauses(), (std::vector<double>{1.0, 2.0, 4.0}));
  resumedProgress.expectNeverDecreasing();
}

TEST_F(ModelHubDownloadTest, ASubPathIsFlattenedAndLooseFilesAreFoundAtTheRoot) {
  // The remote files lie under 160ms/, and the local folder already ends in 160ms. The prefix must
  // therefore be dropped: 160ms/extra.bin is stored as extra.bin directly in that folder, not in a
  // second 160ms below it.
  const Repo eou = Repo::parakeetEou160;
  const std::string remote = eou.remotePath();
  for (const char* name : {"streaming_encoder.mlmodelc", "decoder.mlmodelc", "joint_decision.mlmodelc"}) {
    addCompiledModel(remote, std::string("160ms/") + name);
    addCompiledModel(remote, std::string("320ms/") + name);
  }
  // Lies at the repository root, outside the sub-path, yet must end up beside the models.
  env.hub.addFile(remote, "vocab.json", "{}");
  env.hub.addFile(remote, "160ms/extra.bin", "bin");
  env.hub.addFile(remote, "160ms/nested/tokens.model", "model");
  env.hub.addFile(remote, "160ms/ignored.txt", "txt");

  ModelHub::download(eou, models, std::nullopt, {}, {}, nullptr);
  const fs::path folder = models / "parakeet-eou-streaming" / "160ms";
  EXPECT_TRUE(fs::exists(folder / "streaming_encoder.mlmodelc" / "model.pt"));
  EXPECT_TRUE(fs::exists(folder / "vocab.json"));
  EXPECT_TRUE(fs::exists(folder / "extra.bin"));
  EXPECT_TRUE(fs::exists(folder / "nested" / "tokens.model"));
  EXPECT_FALSE(fs::exists(folder / "ignored.txt"));
  EXPECT_FALSE(fs::exists(folder / "160ms"));
  for (const auto& request : env.hub.requests()) EXPECT_EQ(request.path.find("320ms"), std::string::npos);
}

TEST_F(ModelHubDownloadTest, ARequiredNameStillAbsentAtTheEndIsReported) {
  addParakeet();
  env.hub.addFile(parakeet, "tokenizer.model", "m");  // loose and neither .json nor .txt: not listed
  // Naming the file as required doesn't get it fetched; the check after the transfers finds it
  // absent and throws.
  const auto error = downloadError(Repo::parakeetV3, {"tokenizer.model"});
  EXPECT_EQ(error.kind(), DownloadError::Kind::modelNotFound);
  EXPECT_EQ(error.errorDescription(), "Model file not found: tokenizer.model");
  EXPECT_TRUE(fs::exists(repoFolder / "Decoder.mlmodelc" / "model.pt")) << "what was downloaded stays";
}

TEST_F(ModelHubDownloadTest, AMissingModelBundleIsReportedByItsName) {
  // Publishes three of the four required bundles, so Decoder.mlmodelc is the name the error must
  // carry.
  for (const char* name : {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "JointDecisionv3.mlmodelc"})
    addCompiledModel(parakeet, name);
  const auto error = downloadError(Repo::parakeetV3);
  EXPECT_EQ(error.errorDescription(), "Model file not found: Decoder.mlmodelc");
}

TEST_F(ModelHubDownloadTest, OfflineDownloadsFailBeforeAnyRequest) {
  testing::OfflineGuard offline;
  EXPECT_EQ(downloadError(Repo::parakeetV3).operation(), "download(parakeet-tdt-0.6b-v3)");
  try {
    ModelHub::downloadSubdirectory(Repo::kokoroAne, "voices", models, {}, nullptr, nullptr);
    FAIL() << "expected networkDisabled";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.operation(), "download(kokoro-82m-coreml/ANE/voices)");
  }
  EXPECT_TRUE(env.hub.requests().empty());
  EXPECT_FALSE(fs::exists(repoFolder));
}

TEST_F(ModelHubDownloadTest, EmptyAndUnsizedFilesAndTheProgressLogLines) {
  const std::string vad = Repo(Repo::vad).remotePath();
  const std::string bundle = std::string(ModelNames::VAD::sileroVadFile);
  addCompiledModel(vad, bundle);
  // Brings the total to 12: two files from addCompiledModel, nine weights and empty.json.
  for (int i = 0; i < 9; ++i)
    env.hub.addFile(vad, bundle + "/weights/part" + std::to_string(i) + ".bin", "data");
  env.hub.addFile(vad, "empty.json", "");
  // Drops the size from the listing; the file must still be fetched in full.
  env.hub.setListedSize(vad, bundle + "/model.json", std::nullopt);

  ModelHub::download(Repo::vad, models, std::nullopt, {}, {}, nullptr);
  const fs::path folder = models / "silero-vad";
  EXPECT_EQ(fs::file_size(folder / "empty.json"), 0u);
  // A listed size of zero is enough to create the file without a request.
  EXPECT_TRUE(env.hub.fileRequests(vad, "empty.json").empty());
  EXPECT_EQ(readFile(folder / bundle / "model.json"), "{\"inputs\":[]}");
  EXPECT_EQ(env.downloadLogsContaining("Found 12 files to download").size(), 1u);
  const auto lines = env.downloadLogsContaining("/12 files");
  EXPECT_EQ(lines, (std::vector<std::string>{"Downloaded 10/12 files", "Downloaded 12/12 files"}));
}

TEST_F(ModelHubDownloadTest, TwoDownloadsOfOneFolderAtOnceFetchEachFileOnce) {
  addParakeet();
  // Holds the transfer open for 200 ms so that the two downloads overlap. The stall delays the
  // file but doesn't cut it, as the full content checked below shows.
  env.hub.addFileFault(parakeet, "Encoder.mlmodelc/model.pt",
                       HttpFault::stallAfter(100, std::chrono::milliseconds(200)));
  std::exception_ptr errors[2];
  // An exception leaving a thread function ends the process, so each thread stores its own in a
  // separate slot. The slots are read after both joins, which makes a plain array sufficient.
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
  EXPECT_EQ(readFile(repoFolder / "Encoder.mlmodelc" / "model.pt"), bytes(1500, 16));
  // One request in total means that one download used the other's file and didn't fetch it again.
  EXPECT_EQ(env.hub.fileRequests(parakeet, "Encoder.mlmodelc/model.pt").size(), 1u);
  EXPECT_EQ(env.hub.fileRequests(parakeet, "Decoder.mlmodelc/model.pt").size(), 1u);
}

class ModelHubSubdirectoryTest : public ModelHubDownloadTest {
 protected:
  // Every voice stalls for 60 ms on its first request, which gives transfers time to overlap. The
  // seed differs per voice, so content stored under the wrong name is noticed.
  void SetUp() override {
    for (int i = 0; i < 10; ++i) {
      const std::string path = "ANE/voices/voice" + std::to_string(i) + ".bin";
      env.hub.addFile(kokoro, path, bytes(2000, static_cast<char>(i)));
      env.hub.addFileFault(kokoro, path, HttpFault::stallAfter(0, std::chrono::milliseconds(60)));
    }
    env.hub.addFile(kokoro, "ANE/voices/extra/skipped.bin", "skip me");
    env.hub.addFile(kokoro, "ANE/other.bin", "not in the folder");
  }
  // The skip predicate receives paths from the repository root, hence the full ANE/voices/extra.
  void downloadVoices(DownloadConfig config, const ProgressHandler& progress = nullptr) {
    ModelHub::downloadSubdirectory(Repo::kokoroAne, "ANE/voices", destination, config, progress,
                                   [](const std::string& path) { return path == "ANE/voices/extra"; });
  }
  const std::string kokoro = Repo(Repo::kokoroAne).remotePath();
  const fs::path destination = env.folder / "voices-destination";
};

TEST_F(ModelHubSubdirectoryTest, DownloadsUpToTheConfiguredNumberOfFilesAtOnce) {
  DownloadConfig config;
  config.maxConcurrentFiles = 4;
  ProgressLog progress;
  downloadVoices(config, progress.handler());
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(readFile(destination / "ANE" / "voices" / ("voice" + std::to_string(i) + ".bin")),
              bytes(2000, static_cast<char>(i)));
  }
  EXPECT_FALSE(fs::exists(destination / "ANE" / "voices" / "extra"));
  // How many transfers overlap depends on scheduling; the bound must hold.
  EXPECT_LE(env.hub.maxConcurrentFileTransfers(), 4);
  EXPECT_GE(env.hub.maxConcurrentFileTransfers(), 1);
  for (const auto& request : env.hub.requests()) EXPECT_EQ(request.path.find("/extra"), std::string::npos);

  ASSERT_GE(progress.reports.size(), 3u);
  EXPECT_EQ(progress.reports[0], (DownloadProgress{0.0, DownloadPhase::listing()}));
  EXPECT_EQ(progress.reports[1], (DownloadProgress{0.0, DownloadPhase::downloading(0, 10)}));
  // Unlike download, which stops at 0.5, this call takes the fraction up to 1.0 itself.
  EXPECT_EQ(progress.reports.back(), (DownloadProgress{1.0, DownloadPhase::downloading(10, 10)}));
  progress.expectNeverDecreasing();
  EXPECT_EQ(
      env.downloadLogsContaining(" ANE/voices files"),
      (std::vector<std::string>{"Downloaded 5/10 ANE/voices files", "Downloaded 10/10 ANE/voices files"}));

  // Present files count as done, without log lines or requests.
  env.hub.clearRequests();
  ProgressLog again;
  downloadVoices(config, again.handler());
  EXPECT_EQ(again.reports.back(), (DownloadProgress{1.0, DownloadPhase::downloading(10, 10)}));
  EXPECT_EQ(env.downloadLogsContaining(" ANE/voices files").size(), 2u);
  EXPECT_EQ(env.hub.requests().size(), 1u) << "the listing only";
}

TEST_F(ModelHubSubdirectoryTest, AConcurrencyBelowOneMeansOneFileAtATime) {
  DownloadConfig config;
  // With zero slots no transfer could start, so the value is raised to one. The presence of voice9
  // shows that the queue still ran to its end.
  config.maxConcurrentFiles = 0;
  downloadVoices(config);
  EXPECT_EQ(env.hub.maxConcurrentFileTransfers(), 1);
  EXPECT_TRUE(fs::exists(destination / "ANE" / "voices" / "voice9.bin"));
}

TEST_F(ModelHubSubdirectoryTest, AFailingTransferEndsTheDownloadAfterTheOthersStopped) {
  env.hub.addFile(kokoro, "ANE/voices/broken.bin", "listed first");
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
    if (entry.is_regular_file()) sizes[entry.path()] = entry.file_size();
  }
  // Longer than the 60 ms stall, so a transfer that was still alive would have had time to change
  // a size before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const auto& [path, size] : sizes) EXPECT_EQ(fs::file_size(path), size) << path;
  // With four slots the tenth voice was still waiting when the 404 arrived, and it must not be
  // started afterwards.
  EXPECT_FALSE(fs::exists(destination / "ANE" / "voices" / "voice9.bin"));
}

}  // namespace
}  // namespace rivulet
