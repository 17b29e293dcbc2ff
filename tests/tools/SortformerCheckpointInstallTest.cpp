// Sortformer models got the way the package downloads them: the loopback hub serves only the
// publisher's v2.1 release; loading a v2.1 variant fetches that checkpoint, converts it into
// the models folder (every v2.1 preset and the offline model), removes it, and the model
// diarizes; the other v2.1 models then come from the folder with no request. A release the
// hub lacks falls back to the ready set, which it lacks too: the hub's error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "Rivulet/diarization/sortformer/OfflineSortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/OfflineSortformerModels.hpp"
#include "Rivulet/diarization/sortformer/SortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/SortformerModels.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/models/ModelNamesSpeaker.hpp"
#include "platform/core/ConverterProcess.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
namespace Sortformer = ModelNames::Sortformer;

constexpr const char* kRepository = "nvidia/diar_streaming_sortformer_4spk-v2.1";
constexpr const char* kFile = "diar_streaming_sortformer_4spk-v2.1.nemo";

class SortformerCheckpointInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ConverterProcess::setDefaultCommand(QUEDRA_SOURCE_CONVERTER);
    const char* checkpoint = std::getenv("QUEDRA_SYNTHETIC_SORTFORMER");
    ASSERT_NE(checkpoint, nullptr) << "the checkpoint fixture sets QUEDRA_SYNTHETIC_SORTFORMER";
    hub.addFile(kRepository, kFile, testing_support::readFile(checkpoint));
    environment.set("REGISTRY_URL", hub.baseUrl())
        .set("MODEL_REGISTRY_URL", std::nullopt)
        .set("HF_TOKEN", std::nullopt)
        .set("HUGGING_FACE_HUB_TOKEN", std::nullopt)
        .set("XDG_DATA_HOME", (folder.path() / "data").string())
        .set("HOME", (folder.path() / "home").string());
    previousSleeper = RetryPolicy::setSleeper([](std::chrono::nanoseconds, std::stop_token) {});
  }
  void TearDown() override { RetryPolicy::setSleeper(std::move(previousSleeper)); }

  fs::path models() const { return folder.path() / "data" / "Rivulet" / "Models"; }
  std::size_t requestsFor(const std::string& text) const {
    std::size_t count = 0;
    for (const auto& request : hub.requests()) count += request.path.find(text) != std::string::npos;
    return count;
  }

  testing_support::HubTestServer hub;
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;
  RetryPolicy::Sleeper previousSleeper;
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
