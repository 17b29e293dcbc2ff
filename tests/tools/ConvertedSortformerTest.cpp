// Sortformer folders written by the converter from synthetic checkpoints of both streaming
// releases (the fixture converts them into QUEDRA_CONVERTED_SORTFORMER_HOME/Rivulet/Models and
// writes what the publisher's own computations give on the same weights): every preset's
// folder loads from the models folder with its preset's geometry; on read speech the streaming
// diarizer, fed whole or in pieces of any size, gives the publisher's streaming loop, and the
// offline diarizer gives the publisher's full-context forward.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/diarization/sortformer/OfflineSortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/OfflineSortformerModels.hpp"
#include "Rivulet/diarization/sortformer/SortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/SortformerModels.hpp"
#include "Rivulet/models/ModelNamesSpeaker.hpp"
#include "tests/Rivulet/diarization/sortformer/SortformerRuns.hpp"
#include "tests/tools/ConvertedHomeTest.hpp"

namespace rivulet {
namespace {

namespace Sortformer = ModelNames::Sortformer;
using Sortformer::Variant;
using testing::stream;

// Float32 models with the C++ front end against float64 features of the same formulas.
constexpr float kTolerance = 2e-3f;

// The fixture's folders, found in the user's models folder with no network.
class ConvertedSortformer : public testing::ConvertedHomeTest {
 protected:
  ConvertedSortformer() : ConvertedHomeTest("QUEDRA_CONVERTED_SORTFORMER_HOME") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConvertedHomeTest::SetUp());
    std::ifstream file(home() / "sortformer-reference.json");
    ASSERT_TRUE(file) << "the fixture writes the publisher's results beside the folders";
    reference_ = nlohmann::json::parse(file);
    recording_ = AudioConverter().resampleAudioFile(reference_["recording"].get<std::string>());
  }

  std::vector<float> expected(const std::string& part, const std::string& model = {}) const {
    const auto& values = model.empty() ? reference_[part] : reference_[part][model];
    return values.get<std::vector<float>>();
  }

  nlohmann::json reference_;
  std::vector<float> recording_;
};

void expectNear(const std::vector<float>& got, const std::vector<float>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(std::isfinite(got[i])) << i;
    ASSERT_NEAR(got[i], expected[i], kTolerance) << "frame " << i / 4 << ", slot " << i % 4;
  }
}

TEST_F(ConvertedSortformer, EveryPresetsFolderLoadsWithItsGeometry) {
  for (const Variant variant : Sortformer::kAllVariants) {
    SCOPED_TRACE(std::string(Sortformer::name(variant)));
    const SortformerConfig config = Sortformer::defaultConfiguration(variant);
    const auto models = SortformerModels::loadFromHuggingFace(config);
    const auto embedded = models->embeddedConfig();
    ASSERT_TRUE(embedded);
    EXPECT_EQ(*embedded,
              (SortformerEmbeddedConfig{config.chunkLen, config.chunkLeftContext, config.chunkRightContext,
                                        config.fifoLen, config.spkcacheLen}));
  }
  EXPECT_TRUE(OfflineSortformerModels::loadFromHuggingFace(OfflineSortformerConfig::offlineV2_1(),
                                                           std::nullopt, platform::ComputeUnits::cpuOnly));
}

TEST_F(ConvertedSortformer, TheStreamingDiarizerRunsThePublishersStreamingLoop) {
  const Variant variants[] = {Variant::fastV2_1, Variant::balancedV2_1, Variant::highContextV2_1,
                              Variant::efficientV2_1};
  for (const Variant variant : variants) {
    const std::string model(Sortformer::name(variant));
    SCOPED_TRACE(model);
    const SortformerConfig config = Sortformer::defaultConfiguration(variant);
    const auto models = SortformerModels::loadFromHuggingFace(config);
    SortformerDiarizer whole(config);
    whole.initialize(models);
    const auto timeline = whole.processComplete(recording_, std::nullopt, std::nullopt, true, nullptr);
    EXPECT_EQ(timeline->numTentativeFrames(), 0);
    expectNear(timeline->finalizedPredictions(), expected("streaming", model));

    // Live, in pieces of any size: the same chunks, so the same frames.
    for (const std::vector<std::size_t>& sizes : {std::vector<std::size_t>{1600}, {1, 37, 16001, 999}}) {
      SCOPED_TRACE("first piece " + std::to_string(sizes[0]));
      SortformerDiarizer live(config);
      live.initialize(models);
      stream(live, recording_, sizes);
      live.finalizeSession();
      expectNear(live.timeline()->finalizedPredictions(), timeline->finalizedPredictions());
      EXPECT_EQ(live.numFramesProcessed(), timeline->numFinalizedFrames());
    }
  }
}

TEST_F(ConvertedSortformer, TheOfflineDiarizerRunsThePublishersFullContextForward) {
  OfflineSortformerDiarizer diarizer;
  diarizer.initialize(OfflineSortformerModels::loadFromHuggingFace(
      OfflineSortformerConfig::offlineV2_1(), std::nullopt, platform::ComputeUnits::cpuOnly));
  // Shorter than a window: one pass over the whole recording.
  expectNear(diarizer.processComplete(recording_)->finalizedPredictions(), expected("offline"));

  // Longer than a window: overlapping windows, stitched; every frame is there and finite.
  std::vector<float> longer;
  while (longer.size() < 40 * 16000) longer.insert(longer.end(), recording_.begin(), recording_.end());
  const auto timeline = diarizer.processComplete(longer);
  EXPECT_EQ(timeline->numFinalizedFrames(), static_cast<std::int64_t>((longer.size() / 160 + 7) / 8));
  for (const float value : timeline->finalizedPredictions()) ASSERT_TRUE(value >= 0.0f && value <= 1.0f);
}

}  // namespace
}  // namespace rivulet
