/*
 * Checks how ModelHub loads models: it looks at the cache, downloads what is missing, runs the
 * loader, and after a failure either keeps the cache or deletes it and tries once more. A small
 * TorchScript model per required name is built once for the suite and kept in memory. The fixture
 * publishes those bytes on the scripted hub, and fillCache copies them into the local cache. The
 * checks then count loader calls, requests and log lines, so a second round needs cleared requests
 * or an environment of its own.
 */
#include <gtest/gtest.h>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/ml/Model.hpp"
#include "platform/net/HttpError.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

// A tiny compiled model whose output is its input scaled by `factor`.
testing_support::TorchScriptModel scaler(double factor) {
  using Type = platform::MultiArrayDataType;
  // The -1 leaves the second dimension open; one of the tests below passes a {1, 2} input.
  return {
      .source =
          "def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:\n"
          "    return {\"y\": inputs[\"x\"] * " +
          std::to_string(factor) + "}\n",
      .description = {.inputs = {{"x", Type::float32, {1, -1}}}, .outputs = {{"y", Type::float32, {1, -1}}}}};
}

struct Recorder {
  ProgressHandler handler() {
    return [this](const DownloadProgress& progress) {
      platform::MutexLock lock(mutex);
      reports.push_back(progress);
    };
  }
  platform::Mutex mutex;
  std::vector<DownloadProgress> reports;
};

class ModelHubLoadTest : public ::testing::Test {
 protected:
  // The scratch folder goes away at the end of this function, so the files are read into memory
  // under keys such as Decoder.mlmodelc/model.pt. The factor follows the order of the required
  // names: Decoder comes first and multiplies by 1, the next one by 2.
  static void SetUpTestSuite() {
    // Built once: compiling TorchScript takes a moment.
    testing_support::TemporaryDirectory scratch;
    int index = 1;
    for (const auto& name : ModelNames::getRequiredModelNames(Repo::parakeetV3, std::nullopt)) {
      const fs::path folder = testing_support::writeTorchScriptModel(scratch / name, scaler(index++));
      for (const char* file : {"model.pt", "model.json"})
        (*compiled)[name + "/" + file] = readFile(folder / file);
    }
  }
  void SetUp() override {
    for (const auto& [path, bytes] : *compiled) env.hub.addFile(remote, path, bytes);
  }
  // Puts the hub's copy of the repository into the local cache.
  void fillCache() {
    for (const auto& [path, bytes] : *compiled) writeFile(repoFolder / path, bytes);
  }
  // Runs loadWithRecovery with the fixture's repository and folder and returns whatever the loader
  // returns, void included. Passing {} as required leaves no name to look for in the cache.
  template <class Loader>
  auto load(Loader&& loader,
            const ModelNameSet& required = ModelNames::getRequiredModelNames(Repo::parakeetV3,
                                                                             std::nullopt)) {
    return ModelHub::loadWithRecovery(Repo::parakeetV3, models, required, std::nullopt, {}, nullptr,
                                      std::forward<Loader>(loader));
  }
  // Counts requests for files and leaves out listings; the comparison adds 1 or 0.
  std::size_t fileRequestCount() const {
    std::size_t count = 0;
    for (const auto& request : env.hub.requests())
      count += request.path.find("/resolve/main/") != std::string::npos;
    return count;
  }

  // Filled once per suite and then read by the tests. It is held by a plain pointer, so no
  // destructor runs for the map at exit.
  inline static std::map<std::string, std::string>* compiled = new std::map<std::string, std::string>();
  // Created anew for each test, and declared before models, whose initializer uses env.folder.
  testing::HubTestEnvironment env;
  const std::string remote = Repo(Repo::parakeetV3).remotePath();
  const fs::path models = env.folder / "models";
  const fs::path repoFolder = models / "parakeet-tdt-0.6b-v3";
};

TEST_F(ModelHubLoadTest, ACompleteCacheIsLoadedWithoutAnyRequest) {
  fillCache();
  EXPECT_EQ(load([] { return 42; }), 42);
  EXPECT_TRUE(env.hub.requests().empty());
  EXPECT_EQ(env.downloadLogsContaining("Found parakeet-tdt-0.6b-v3 locally, no download needed").size(), 1u);
}

TEST_F(ModelHubLoadTest, MissingOrIncompleteFilesAreDownloadedBeforeTheLoad) {
  fillCache();
  fs::remove(repoFolder / "Decoder.mlmodelc" / "model.pt");
  // Encoder has its complete model.pt, but the .partial beside it is enough to count the bundle as
  // incomplete.
  writeFile(repoFolder / "Encoder.mlmodelc" / "model.pt.partial", "half");
  int calls = 0;
  load([&] {
    ++calls;
    EXPECT_TRUE(fs::exists(repoFolder / "Decoder.mlmodelc" / "model.pt"));
  });
  // One call: the gaps were filled before the loader ran, not by a retry after a failure.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(env.downloadLogsContaining("Models missing or incomplete in cache at " + repoFolder.string() +
                                       ": [\"Decoder.mlmodelc\", \"Encoder.mlmodelc\"]")
                .size(),
            1u);
}

TEST_F(ModelHubLoadTest, OfflineNothingIsDownloadedOrPurged) {
  testing::OfflineGuard offline;
  fillCache();
  fs::remove_all(repoFolder / "Decoder.mlmodelc");
  int calls = 0;
  try {
    load([&] { ++calls; });
    FAIL() << "expected modelMissing";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadError::Kind::modelMissing);
    EXPECT_EQ(error.repo(), "parakeet-tdt-0.6b-v3");
    EXPECT_EQ(error.missing(), (std::vector<std::string>{"Decoder.mlmodelc"}));
  }
  EXPECT_EQ(calls, 0);

  fillCache();
  // With a full cache the loader does run, and its own exception comes out after a single attempt.
  // Deleting the cache offline would leave nothing to load next time, so the files must still be
  // there.
  EXPECT_THROW(load([&]() -> int {
                 ++calls;
                 throw std::runtime_error("cannot run");
               }),
               std::runtime_error);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(
      env.downloadLogsContaining("Offline mode: load failed and re-download blocked. cannot run").size(), 1u);
  EXPECT_TRUE(fs::exists(repoFolder / "Decoder.mlmodelc" / "model.pt"));
  EXPECT_TRUE(env.hub.requests().empty());
}

TEST_F(ModelHubLoadTest, AFirstFailureDecidesBetweenKeepingAndRebuildingTheCache) {
  // The exception_ptr lets one loader throw unrelated types. The rebuilt flag says whether the
  // cache is expected to be deleted and the loader run again.
  struct Case {
    std::string name;
    std::exception_ptr error;
    bool rebuilt;
    std::string logLine;
  };
  // A rate limit counts as transient, like a timeout: the files on disk aren't the cause, and
  // deleting them would force a new download. A plain runtime_error is taken as a sign of a
  // damaged cache.
  const Case cases[] = {
      {"transient", std::make_exception_ptr(platform::HttpError(platform::HttpError::Code::timedOut, "u")),
       false, "Load failed with transient network error; preserving model cache for resume. "},
      {"cancelled", std::make_exception_ptr(CancellationError()), false,
       "Load cancelled; preserving model cache. "},
      {"rate limited", std::make_exception_ptr(DownloadError::rateLimited(429, "m")), false,
       "Load failed with transient network error"},
      {"corrupt model", std::make_exception_ptr(std::runtime_error("bad weights")), true,
       "First load failed: bad weights"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // A fresh environment per case, so that requests and log lines of one case don't count in the
    // next.
    testing::HubTestEnvironment local;
    for (const auto& [path, bytes] : *compiled) local.hub.addFile(remote, path, bytes);
    const fs::path folder = local.folder / "models";
    for (const auto& [path, bytes] : *compiled) writeFile(folder / "parakeet-tdt-0.6b-v3" / path, bytes);
    // The hub doesn't offer this file, so it works as a marker: it survives in a kept cache, and a
    // new download can't bring it back once the folder is deleted.
    writeFile(folder / "parakeet-tdt-0.6b-v3" / "stale.bin", "left over");
    int calls = 0;
    auto loader = [&] {
      // Fails on the first call alone; a result of 2 therefore proves that there was a second
      // attempt.
      if (++calls == 1) std::rethrow_exception(item.error);
      return calls;
    };
    const auto required = ModelNames::getRequiredModelNames(Repo::parakeetV3, std::nullopt);
    if (item.rebuilt) {
      EXPECT_EQ(
          ModelHub::loadWithRecovery(Repo::parakeetV3, folder, required, std::nullopt, {}, nullptr, loader),
          2);
      EXPECT_FALSE(fs::exists(folder / "parakeet-tdt-0.6b-v3" / "stale.bin")) << "the folder was deleted";
      EXPECT_EQ(local.downloadLogsContaining("Deleting cache and re-downloading\u2026").size(), 1u);
      EXPECT_EQ(local.hub.fileRequests(remote, "Decoder.mlmodelc/model.pt").size(), 1u);
    } else {
      EXPECT_ANY_THROW(
          ModelHub::loadWithRecovery(Repo::parakeetV3, folder, required, std::nullopt, {}, nullptr, loader));
      EXPECT_EQ(calls, 1);
      EXPECT_TRUE(fs::exists(folder / "parakeet-tdt-0.6b-v3" / "stale.bin"));
      EXPECT_TRUE(local.hub.requests().empty());
    }
    EXPECT_EQ(local.downloadLogsContaining(item.logLine).size(), 1u);
  }
}

TEST_F(ModelHubLoadTest, ASecondFailureIsDiagnosedOnceAndThrown) {
  fillCache();
  int calls = 0;
  try {
    // The number in the text tells the two errors apart; the caller must get that of the second
    // attempt.
    load([&] {
      ++calls;
      throw std::runtime_error("failure " + std::to_string(calls));
    });
    FAIL() << "expected the second failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "failure 2");
  }
  EXPECT_EQ(calls, 2);
  const auto intact = env.downloadLogsContaining("Load still failing");
  // The 8 files are four bundles with model.pt and model.json. Sizes are compared after the fresh
  // download, so a match rules out a short file as the cause.
  ASSERT_EQ(intact.size(), 1u);
  EXPECT_EQ(
      intact[0],
      "Load still failing but all 8 required parakeet-tdt-0.6b-v3 files match their published HuggingFace "
      "sizes "
      "\u2014 the download is intact and re-downloading cannot fix this. The model likely cannot run on this "
      "hardware/OS; try a different precision or variant.");

  // A cache that shrank under the second load is called truncated.
  testing::HubTestEnvironment local;
  for (const auto& [path, bytes] : *compiled) local.hub.addFile(remote, path, bytes);
  const fs::path folder = local.folder / "models";
  const fs::path decoder = folder / "parakeet-tdt-0.6b-v3" / "Decoder.mlmodelc" / "model.pt";
  calls = 0;
  EXPECT_ANY_THROW(ModelHub::loadWithRecovery(
      Repo::parakeetV3, folder, ModelNames::getRequiredModelNames(Repo::parakeetV3, std::nullopt),
      std::nullopt, {}, nullptr, [&] {
        // Shrinks the file during the second call because the first failure replaces the cache,
        // which would undo an earlier cut. The message then sets 10 bytes against the published
        // size.
        if (++calls == 2) fs::resize_file(decoder, 10);
        throw std::runtime_error("still broken");
      }));
  const auto truncated = local.downloadLogsContaining("Load still failing");
  ASSERT_EQ(truncated.size(), 1u);
  EXPECT_EQ(truncated[0],
            "Load still failing and 1 parakeet-tdt-0.6b-v3 file(s) are smaller than their published "
            "HuggingFace size \u2014 the cache is truncated; clear it (ModelHub.clearCache) and "
            "re-download: Decoder.mlmodelc/model.pt (10/" +
                std::to_string(compiled->at("Decoder.mlmodelc/model.pt").size()) + " bytes)");
}

TEST_F(ModelHubLoadTest, EdgesOfTheRecoveryRound) {
  // A cancelled second attempt is not diagnosed.
  fillCache();
  int calls = 0;
  // The first failure starts the rebuild, and the cancellation hits the second attempt. It reaches
  // the caller as it is.
  EXPECT_THROW(load([&] {
                 if (++calls == 1) throw std::runtime_error("first");
                 throw CancellationError();
               }),
               CancellationError);
  EXPECT_TRUE(env.downloadLogsContaining("Load still failing").empty());

  // With nothing required, a failed load deletes the folder and runs again without a download.
  env.hub.clearRequests();
  writeFile(repoFolder / "anything.bin", "x");
  calls = 0;
  EXPECT_EQ(load(
                [&] {
                  if (++calls == 1) throw std::runtime_error("first");
                  return calls;
                },
                {}),
            2);
  // The folder stays away because without required names there is nothing to fetch again.
  EXPECT_FALSE(fs::exists(repoFolder));
  EXPECT_EQ(fileRequestCount(), 0u);

  // Offline, the diagnosis neither logs nor asks the hub.
  testing::OfflineGuard offline;
  // Counts log records of any text, so a differently worded message would be noticed too.
  const auto before = env.logs.records().size();
  ModelHub::logLoadFailureSizeDiagnosis(Repo::parakeetV3, models, {"Decoder.mlmodelc"});
  EXPECT_EQ(env.logs.records().size(), before);
  EXPECT_EQ(env.hub.listingRequestCount(), 0u);
}

TEST_F(ModelHubLoadTest, LoadModelsDownloadsAndLoadsCompiledModels) {
  const std::vector<std::string> names = {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc"};
  Recorder progress;
  // Models are compiled in the order of names, not in the sorted order of the required set, as the
  // reports below show.
  auto loaded = ModelHub::loadModels(Repo::parakeetV3, names, models, platform::ComputeUnits::cpuOnly,
                                     std::nullopt, {}, progress.handler());
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded.at("Encoder.mlmodelc")->configuration().computeUnits, platform::ComputeUnits::cpuOnly);
  platform::MultiArray input({1, 2}, platform::MultiArrayDataType::float32);
  input.setValue(0, 1.5);
  input.setValue(1, -1.0);
  const auto output =
      loaded.at("Decoder.mlmodelc")->prediction(platform::DictionaryFeatureProvider({{"x", input}}));
  EXPECT_EQ(output.featureValue("y")->value(0), 1.5);  // Decoder is the first model built: factor 1
  EXPECT_EQ(env.downloadLogsContaining("Compiled model Decoder.mlmodelc in ").size(), 1u);

  ASSERT_GE(progress.reports.size(), 5u);
  EXPECT_EQ(progress.reports.front(), (DownloadProgress{0.0, DownloadPhase::listing()}));
  // Compiling fills the upper half in equal steps: 0.5 + 0.5 * i / 3 gives 0.5, 2/3 and 5/6 ahead
  // of the three models, and 1.0 with an empty name closes the list.
  const std::vector<DownloadProgress> expected = {{0.5, DownloadPhase::compiling("Preprocessor.mlmodelc")},
                                                  {2.0 / 3.0, DownloadPhase::compiling("Encoder.mlmodelc")},
                                                  {5.0 / 6.0, DownloadPhase::compiling("Decoder.mlmodelc")},
                                                  {1.0, DownloadPhase::compiling("")}};
  // Counted from the end, since the number of download reports before them isn't fixed here. With
  // 12 reports the four compared would be those at 8 to 11.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const DownloadProgress& report = progress.reports[progress.reports.size() - expected.size() + i];
    EXPECT_DOUBLE_EQ(report.fractionCompleted, expected[i].fractionCompleted);
    EXPECT_EQ(report.phase, expected[i].phase);
  }

  // A complete cache: no request, 0.5 at once, then the compiling reports.
  env.hub.clearRequests();
  Recorder again;
  ModelHub::loadModels(Repo::parakeetV3, names, models, platform::ComputeUnits::all, std::nullopt, {},
                       again.handler());
  EXPECT_TRUE(env.hub.requests().empty());
  EXPECT_EQ(again.reports.front(), (DownloadProgress{0.5, DownloadPhase::downloading(0, 0)}));
  EXPECT_EQ(again.reports.size(), 5u);
}

TEST_F(ModelHubLoadTest, LoadModelsRebuildsACorruptCacheOnce) {
  fillCache();
  // The file exists under the right name, so the check before the load passes and the damage first
  // shows when the model is loaded. One rebuild then restores the hub's bytes.
  writeFile(repoFolder / "Encoder.mlmodelc" / "model.pt", "not a TorchScript archive");
  const auto loaded = ModelHub::loadModels(Repo::parakeetV3, {"Encoder.mlmodelc"}, models,
                                           platform::ComputeUnits::all, std::nullopt, {}, nullptr);
  EXPECT_EQ(loaded.size(), 1u);
  EXPECT_EQ(env.downloadLogsContaining("First load failed: ").size(), 1u);
  EXPECT_EQ(
      env.downloadLogsContaining("Successfully deleted corrupted cache at " + repoFolder.string()).size(),
      1u);
  EXPECT_EQ(readFile(repoFolder / "Encoder.mlmodelc" / "model.pt"),
            compiled->at("Encoder.mlmodelc/model.pt"));

  testing::OfflineGuard offline;
  // Just Encoder is requested below, yet a missing Decoder stops the load: the check covers the
  // repository's required set, not the names passed in.
  fs::remove_all(repoFolder / "Decoder.mlmodelc");
  try {
    ModelHub::loadModels(Repo::parakeetV3, {"Encoder.mlmodelc"}, models, platform::ComputeUnits::all,
                         std::nullopt, {}, nullptr);
    FAIL() << "expected modelMissing";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.missing(), (std::vector<std::string>{"Decoder.mlmodelc"}));
  }
}

}  // namespace
}  // namespace rivulet
