// The Sortformer models travelling the whole way: served by a loopback hub, downloaded into
// a models folder, loaded and diarizing; found in the cache the next time; refused without a
// variant; cancelled. And the local paths: compiled folders and packages.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <stop_token>

#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/diarization/sortformer/OfflineSortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/OfflineSortformerModels.hpp"
#include "Rivulet/diarization/sortformer/SortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "Rivulet/diarization/sortformer/SortformerModels.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/ml/ModelError.hpp"
#include "tests/Rivulet/diarization/sortformer/ScriptedSortformerModel.hpp"
#include "tests/Rivulet/diarization/sortformer/SortformerRuns.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using platform::ComputeUnits;
using testing::toneRecording;
using testing::turnsByStart;

// The files of a compiled folder, by path inside it.
std::map<std::string, std::string> filesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // Keys are relative paths with forward slashes on every platform, so they can be appended to a
  // bundle's path on the hub.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).generic_string()] = testing_support::readFile(entry.path());
  return files;
}

// The model folders are written once for the suite and only read by the tests. GoogleTest builds a
// new fixture for each test, so the hub, its request log and the models folder are not shared
// between them.
class SortformerLoadingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Written once: building the TorchScript models takes a moment.
    scratch = new testing_support::TemporaryDirectory();
    testing::writeLoudnessSortformerModel(*scratch / "streaming.mlmodelc");
    testing::writeToneOfflineSortformerModel(*scratch / "offline.mlmodelc");
  }
  static void TearDownTestSuite() {
    // The directory is held by a raw pointer because it must live from suite setup to suite
    // teardown, longer than any one fixture.
    delete scratch;
    scratch = nullptr;
  }

  // Puts a folder from scratch on the hub under the bundle path the loader will ask for. The file
  // model.pt of streaming.mlmodelc, for example, becomes
  // v3/fp16/Sortformer_v2.1.mlmodelc/model.pt.
  void serve(const std::string& bundle, const std::string& model) {
    for (const auto& [path, bytes] : filesOf(*scratch / model))
      env.hub.addFile(remote, bundle + "/" + path, bytes);
  }
  // Counts downloads of this repository's files only; other requests to the hub are left out. Each
  // comparison adds 0 or 1.
  std::size_t fileRequests() const {
    std::size_t count = 0;
    for (const auto& request : env.hub.requests())
      count += request.path.find(remote + "/resolve/main/") != std::string::npos;
    return count;
  }

  inline static testing_support::TemporaryDirectory* scratch = nullptr;
  rivulet::testing::HubTestEnvironment env;
  const std::string remote = Repo(Repo::sortformer).remotePath();
  // Built from env, so it has to be declared after it: members are initialized in the order of
  // declaration.
  const fs::path models = env.folder / "Models";
};

TEST_F(SortformerLoadingTest, TheStreamingModelComesFromTheHubThenFromTheCache) {
  serve("v3/fp16/Sortformer_v2.1.mlmodelc", "streaming.mlmodelc");
  const auto loaded =
      SortformerModels::loadFromHuggingFace(SortformerConfig::defaultPreset(), models, ComputeUnits::cpuOnly);
  // The download keeps the hub's folder layout below the models folder.
  EXPECT_TRUE(fs::exists(models / "sortformer/v3/fp16/Sortformer_v2.1.mlmodelc/model.pt"));
  EXPECT_GT(fileRequests(), 0u);
  SortformerDiarizer diarizer;
  diarizer.initialize(loaded);
  // 4 s are 64000 samples, and the 400 mel frames in them make 50 output frames of 8 each.
  const auto timeline = diarizer.processComplete(toneRecording({{0, 0.5f}, {300, 2.0f}, {0, 1.5f}}),
                                                 std::nullopt, std::nullopt, true, nullptr);
  EXPECT_EQ(timeline->numFinalizedFrames(), 50);  // 4 s: 400 mel frames
  ASSERT_TRUE(timeline->speakers().contains(0));

  // Cleared so that the count below covers the second load alone.
  env.hub.clearRequests();
  SortformerModels::loadFromHuggingFace(SortformerConfig::defaultPreset(), models, ComputeUnits::cpuOnly);
  EXPECT_EQ(fileRequests(), 0u);

  // A hand-made configuration names no bundle: refused before the network.
  env.hub.clearRequests();
  // Without a variant there is no bundle to look up.
  const SortformerConfig handMade(std::nullopt);
  try {
    SortformerModels::loadFromHuggingFace(handMade, models);
    // Reached only if nothing was thrown; without it a load that succeeds would pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const SortformerError& error) {
    EXPECT_EQ(error.kind(), SortformerError::Kind::modelLoadFailed);
    EXPECT_STREQ(error.what(), "Failed to load Sortformer model: Unsupported Sortformer configuration");
  }
  // Stricter than counting files: no request of any kind may have gone out.
  EXPECT_TRUE(env.hub.requests().empty());
}

TEST_F(SortformerLoadingTest, TheOfflineModelComesFromTheHubAndDiarizesTwoVoices) {
  serve("v3/fp16/SortformerOffline_v2.1.mlmodelc", "offline.mlmodelc");
  OfflineSortformerDiarizer diarizer;
  const auto loaded =
      OfflineSortformerModels::loadFromHuggingFace(diarizer.config(), models, ComputeUnits::cpuOnly);
  diarizer.initialize(loaded);
  // 40 s of 5 s turns: two windows, stitched over 8 s in which both voices speak.
  std::vector<std::pair<float, float>> parts;
  // Even turns use the low tone and odd ones the high tone, which the model puts in slots 0 and 1.
  for (int i = 0; i < 8; ++i) parts.push_back({i % 2 == 0 ? 300.0f : 2500.0f, 5.0f});
  const auto timeline = diarizer.processComplete(toneRecording(parts));
  EXPECT_EQ(timeline->numFinalizedFrames(), 500);  // 4000 mel frames
  const auto got = turnsByStart(*timeline);
  // Eight turns exactly: a turn cut in two where the windows meet, or speakers swapped there,
  // would show here or in the slots below.
  ASSERT_EQ(got.size(), 8u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].slot, static_cast<std::int64_t>(i % 2)) << i;
    // A 5 s turn is 62.5 frames of 0.08 s, so some borders fall inside a frame. The tolerance
    // allows just over one frame.
    EXPECT_NEAR(got[i].start, 5.0f * static_cast<float>(i), 0.09f) << i;
    EXPECT_NEAR(got[i].end, 5.0f * static_cast<float>(i + 1), 0.09f) << i;
  }

  // The palettized bundle is not on this hub: the hub's error, and the models stay.
  OfflineSortformerConfig palettized;
  // Only the precision differs from the default, and that is enough to ask for another bundle.
  palettized.precision = OfflineSortformerConfig::ModelPrecision::palettized;
  EXPECT_ANY_THROW(OfflineSortformerModels::loadFromHuggingFace(palettized, models, ComputeUnits::cpuOnly));
  EXPECT_TRUE(diarizer.isAvailable());
}

TEST_F(SortformerLoadingTest, ACancelledLoadEndsInACancellation) {
  // Both bundles are available, so a missing file cannot be what ends the loads below.
  serve("v3/fp16/SortformerOffline_v2.1.mlmodelc", "offline.mlmodelc");
  serve("v3/fp16/Sortformer_v2.1.mlmodelc", "streaming.mlmodelc");
  std::stop_source stop;
  // Stopped before either load begins, so not one file may be requested.
  stop.request_stop();
  OfflineSortformerDiarizer offline;
  EXPECT_THROW(offline.initializeFromHuggingFace(ComputeUnits::cpuOnly, {}, stop.get_token()),
               CancellationError);
  EXPECT_FALSE(offline.isAvailable());
  EXPECT_THROW(SortformerModels::loadFromHuggingFace(SortformerConfig::defaultPreset(), models, std::nullopt,
                                                     {}, stop.get_token()),
               CancellationError);
  EXPECT_EQ(fileRequests(), 0u);
  // A cancellation must not be taken for a failed load, which would be logged with this text.
  EXPECT_TRUE(env.downloadLogsContaining("First load failed: ").empty());
}

TEST_F(SortformerLoadingTest, LocalPathsLoadCompiledFoldersAndPackages) {
  // A package is compiled first; a compiled folder is loaded as it is.
  testing_support::TemporaryDirectory folder;
  // The package is a copy of the compiled folder under another extension, so the extension alone
  // sends it down the other path. The copy has to be recursive because a model is a folder.
  fs::copy(*scratch / "offline.mlmodelc", folder / "offline.mlpackage", fs::copy_options::recursive);
  OfflineSortformerDiarizer offline;
  offline.initialize(folder / "offline.mlpackage", ComputeUnits::cpuOnly);
  EXPECT_TRUE(offline.isAvailable());
  offline.initialize(*scratch / "offline.mlmodelc", ComputeUnits::cpuOnly);
  // The high tone in slot 1 shows that the model just loaded really answers.
  EXPECT_EQ(turnsByStart(*offline.processComplete(toneRecording({{2500, 2.0f}}))).at(0).slot, 1);
  EXPECT_THROW(offline.initialize(folder / "missing.mlmodelc", ComputeUnits::cpuOnly), platform::ModelError);
  // A failed load leaves the earlier models in place. The streaming diarizer below had none, so it
  // stays unavailable.
  EXPECT_TRUE(offline.isAvailable());

  SortformerDiarizer streaming;
  EXPECT_THROW(streaming.initialize(folder / "missing.mlmodelc"), platform::ModelError);
  EXPECT_FALSE(streaming.isAvailable());
  streaming.initialize(*scratch / "streaming.mlmodelc", ComputeUnits::cpuOnly);
  EXPECT_TRUE(streaming.isAvailable());
  // 2 s are 32000 samples, more than the 16680 the first chunk needs, so an update comes back.
  EXPECT_TRUE(streaming.process(toneRecording({{300, 2.0f}}), std::nullopt));
}

}  // namespace
}  // namespace rivulet
