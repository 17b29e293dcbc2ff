// Sortformer models got the way the package downloads them: the loopback hub serves only the
// publisher's v2.1 release; loading a v2.1 variant fetches that checkpoint, converts it into
// the models folder (every v2.1 preset and the offline model), removes it, and the model
// diarizes; the other v2.1 models then come from the folder with no request. A release the
// hub lacks falls back to the ready set, which it lacks too: the hub's error.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "Rivulet/diarization/sortformer/OfflineSortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/OfflineSortformerModels.hpp"
#include "Rivulet/diarization/sortformer/SortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/SortformerModels.hpp"
#include "Rivulet/models/ModelNamesSpeaker.hpp"
#include "tests/tools/CheckpointHubTest.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
namespace Sortformer = ModelNames::Sortformer;

constexpr const char* kRepository = "nvidia/diar_streaming_sortformer_4spk-v2.1";
constexpr const char* kFile = "diar_streaming_sortformer_4spk-v2.1.nemo";

class SortformerCheckpointInstallTest : public testing::CheckpointHubTest {
 protected:
  SortformerCheckpointInstallTest() : CheckpointHubTest("QUEDRA_SYNTHETIC_SORTFORMER") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CheckpointHubTest::SetUp());
    hub.addFile(kRepository, kFile, testing_support::readFile(fixture()));
  }
};

TEST_F(SortformerCheckpointInstallTest, AVariantOfTheReleaseIsConvertedFromItsCheckpointOnce) {
  std::vector<double> fractions;
  const auto loaded = SortformerModels::loadFromHuggingFace(
      SortformerConfig::fastV2_1(), std::nullopt, platform::ComputeUnits::cpuOnly,
      [&](const DownloadProgress& progress) { fractions.push_back(progress.fractionCompleted); });

  const fs::path folder = models() / "sortformer" / "v3" / "fp16";
  EXPECT_EQ(
      testing_support::entryNames(folder),
      (std::vector<std::string>{"SortformerEfficient_v2.1.mlmodelc", "SortformerNvidiaHigh_v2.1.mlmodelc",
                                "SortformerNvidiaLow_v2.1.mlmodelc", "SortformerOffline_v2.1.mlmodelc",
                                "Sortformer_v2.1.mlmodelc"}));
  EXPECT_EQ(testing_support::entryNames(models()),
            std::vector<std::string>{"sortformer"});  // checkpoint gone
  EXPECT_EQ(requestsFor("RivuletLabs/"), 0u);
  ASSERT_FALSE(fractions.empty());
  EXPECT_EQ(fractions.front(), 0.0);
  EXPECT_EQ(fractions.back(), 1.0);

  SortformerDiarizer diarizer(SortformerConfig::fastV2_1());
  diarizer.initialize(loaded);
  std::mt19937 generator(5);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> samples(32000);
  for (float& sample : samples) sample = noise(generator);
  EXPECT_EQ(
      diarizer.processComplete(samples, std::nullopt, std::nullopt, true, nullptr)->numFinalizedFrames(), 25);

  // The rest of the release is in the folder already: no request.
  const std::size_t before = hub.requests().size();
  SortformerModels::loadFromHuggingFace(SortformerConfig::efficientV2_1(), std::nullopt,
                                        platform::ComputeUnits::cpuOnly);
  OfflineSortformerModels::loadFromHuggingFace(OfflineSortformerConfig::offlineV2_1(), std::nullopt,
                                               platform::ComputeUnits::cpuOnly);
  EXPECT_EQ(hub.requests().size(), before);
}

TEST_F(SortformerCheckpointInstallTest, AReleaseTheHubLacksFallsBackToTheReadySet) {
  EXPECT_ANY_THROW(SortformerModels::loadFromHuggingFace(SortformerConfig::fastV2(), std::nullopt,
                                                         platform::ComputeUnits::cpuOnly));
  EXPECT_GT(requestsFor("nvidia/diar_streaming_sortformer_4spk-v2/"), 0u);
  EXPECT_GT(requestsFor("RivuletLabs/"), 0u);
  EXPECT_FALSE(fs::exists(models() / "sortformer" / "v3" / "fp16" / "Sortformer_v2.mlmodelc"));
}

}  // namespace
}  // namespace rivulet
