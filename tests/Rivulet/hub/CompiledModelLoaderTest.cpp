/*
 * Loads compiled models through CompiledModelLoader, with the fixture's hub as the source and a
 * scratch folder as the cache. The first test follows one load from an empty cache and a second
 * from a full one, comparing their progress reports. The other damages the cache, expects it to be
 * deleted and fetched again, then takes a model away while offline. The fixture's map of compiled
 * files is both what the hub serves and what the restored files are compared with.
 */
#include <gtest/gtest.h>

#include "Rivulet/hub/CompiledModelLoader.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "platform/ml/Model.hpp"
#include "tests/Rivulet/hub/CompiledParakeetFixture.hpp"
#include "tests/Rivulet/hub/ProgressLog.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing::ProgressLog;
using testing_support::readFile;
using testing_support::writeFile;

using CompiledModelLoaderTest = testing::CompiledParakeetTest;

TEST_F(CompiledModelLoaderTest, DownloadsAndLoadsCompiledModels) {
  const std::vector<std::string> names = {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc"};
  ProgressLog progress;
  auto loaded = CompiledModelLoader::load({.repo = Repo::parakeetV3,
                                           .modelNames = names,
                                           .directory = models,
                                           .computeUnits = platform::ComputeUnits::cpuOnly,
                                           .progress = progress.handler()});
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded.at("Encoder.mlmodelc")->configuration().computeUnits, platform::ComputeUnits::cpuOnly);
  platform::MultiArray input({1, 2}, platform::MultiArrayDataType::float32);
  input.setValue(0, 1.5);
  input.setValue(1, -1.0);
  const auto output =
      loaded.at("Decoder.mlmodelc")->prediction(platform::DictionaryFeatureProvider({{"x", input}}));
  EXPECT_EQ(output.featureValue("y")->value(0), 1.5);  // Decoder is the first model built: factor 1
  EXPECT_EQ(env.downloadLogsContaining("Compiled model Decoder.mlmodelc in ").size(), 1u);
  EXPECT_EQ(env.downloadLogsContaining("Models not found in cache at " + repoFolder.string()).size(), 1u);

  // One listing report and four compiling reports are the least a fresh load gives; the number of
  // download reports between them is left open.
  ASSERT_GE(progress.reports.size(), 5u);
  EXPECT_EQ(progress.reports.front(), (DownloadProgress{0.0, DownloadPhase::listing()}));
  // Compiling fills the second half of the scale, in the order the names were requested: model i
  // of 3 starts at 0.5 + 0.5 * i / 3, giving 0.5, 0.667 and 0.833. The closing report has 1.0 and
  // an empty name.
  const std::vector<DownloadProgress> expected = {{0.5, DownloadPhase::compiling("Preprocessor.mlmodelc")},
                                                  {2.0 / 3.0, DownloadPhase::compiling("Encoder.mlmodelc")},
                                                  {5.0 / 6.0, DownloadPhase::compiling("Decoder.mlmodelc")},
                                                  {1.0, DownloadPhase::compiling("")}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Counts from the end, since the number of earlier reports may vary: with 9 reports, i = 0
    // reads index 5 and i = 3 reads index 8.
    const DownloadProgress& report = progress.reports[progress.reports.size() - expected.size() + i];
    EXPECT_DOUBLE_EQ(report.fractionCompleted, expected[i].fractionCompleted);
    EXPECT_EQ(report.phase, expected[i].phase);
  }

  // A complete cache: no request, 0.5 at once, then the compiling reports.
  env.hub.clearRequests();
  ProgressLog again;
  CompiledModelLoader::load({.repo = Repo::parakeetV3,
                             .modelNames = names,
                             .directory = models,
                             .computeUnits = platform::ComputeUnits::all,
                             .progress = again.handler()});
  EXPECT_TRUE(env.hub.requests().empty());
  EXPECT_EQ(again.reports.front(), (DownloadProgress{0.5, DownloadPhase::downloading(0, 0)}));
  // One download report, one per model and the closing one: 1 + 3 + 1.
  EXPECT_EQ(again.reports.size(), 5u);
}

TEST_F(CompiledModelLoaderTest, RebuildsACorruptCacheOnce) {
  fillCache();
  // The file is present, so a check for existence passes and the damage shows only when the model
  // is loaded.
  writeFile(repoFolder / "Encoder.mlmodelc" / "model.pt", "not a TorchScript archive");
  const auto loaded = CompiledModelLoader::load({.repo = Repo::parakeetV3,
                                                 .modelNames = {"Encoder.mlmodelc"},
                                                 .directory = models,
                                                 .computeUnits = platform::ComputeUnits::all});
  EXPECT_EQ(loaded.size(), 1u);
  EXPECT_EQ(env.downloadLogsContaining("First load failed: ").size(), 1u);
  // The log names the repository folder, not the Encoder's: one bad model costs the whole cached
  // set, which is then fetched again.
  EXPECT_EQ(
      env.downloadLogsContaining("Successfully deleted corrupted cache at " + repoFolder.string()).size(),
      1u);
  EXPECT_EQ(readFile(repoFolder / "Encoder.mlmodelc" / "model.pt"),
            compiled->at("Encoder.mlmodelc/model.pt"));

  // Stays in force to the end of the test, so the load below cannot repair the cache from the hub.
  testing::OfflineGuard offline;
  // Only the Encoder is requested below, yet the missing Decoder stops the load: presence is
  // checked for the repository's required set, not for the names asked for. That Decoder is the
  // sole name reported also shows that the rebuild brought the others back.
  fs::remove_all(repoFolder / "Decoder.mlmodelc");
  try {
    CompiledModelLoader::load({.repo = Repo::parakeetV3,
                               .modelNames = {"Encoder.mlmodelc"},
                               .directory = models,
                               .computeUnits = platform::ComputeUnits::all});
    FAIL() << "expected modelMissing";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.missing(), (std::vector<std::string>{"Decoder.mlmodelc"}));
  }
  EXPECT_EQ(env.downloadLogsContaining("Offline mode: required models missing at " + repoFolder.string() +
                                       ": [\"Decoder.mlmodelc\"]")
                .size(),
            1u);
}

}  // namespace
}  // namespace rivulet
