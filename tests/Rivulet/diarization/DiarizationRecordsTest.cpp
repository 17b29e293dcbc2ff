/*
 * Pins the derived figures, JSON round trips and error texts of the diarization records. The
 * timing tests build a record from six stage durations and follow it through totals, shares and
 * JSON, where stored totals take precedence over recomputed ones. The remaining tests cover chunk
 * embeddings, speaker segments and error messages.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "Rivulet/diarization/ChunkEmbedding.hpp"
#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/diarization/PipelineTimings.hpp"
#include "Rivulet/diarization/TimedSpeakerSegment.hpp"
#include "platform/core/JsonFieldError.hpp"

namespace rivulet {
namespace {

TEST(DiarizationRecordsTest, TotalsSharesAndBottleneck) {
  // Inference counts only the middle stages, 3 + 4 + 5 = 12, while processing adds all six to 20.
  // A stage of 1 is therefore a 5 percent share.
  const PipelineTimings timings(1, 2, 3, 4, 5, 5);
  EXPECT_DOUBLE_EQ(timings.totalInferenceSeconds(), 12);
  EXPECT_DOUBLE_EQ(timings.totalProcessingSeconds(), 20);
  EXPECT_EQ(timings.bottleneckStage(), "Speaker Clustering");  // the earlier of two fives
  const auto shares = timings.stagePercentages();
  ASSERT_EQ(shares.size(), 6u);
  EXPECT_DOUBLE_EQ(shares.at("Model Compilation"), 5);
  EXPECT_DOUBLE_EQ(shares.at("Audio Loading"), 10);
  EXPECT_DOUBLE_EQ(shares.at("Segmentation"), 15);
  EXPECT_DOUBLE_EQ(shares.at("Embedding Extraction"), 20);
  EXPECT_DOUBLE_EQ(shares.at("Speaker Clustering"), 25);
  EXPECT_DOUBLE_EQ(shares.at("Post Processing"), 25);

  const PipelineTimings idle(0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(idle.stagePercentages().empty());
  EXPECT_EQ(idle.bottleneckStage(), "Model Compilation");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Comparisons with NaN are false, so a NaN in the first stage is never displaced by the 1 after
  // it. The total becomes NaN too, and the shares come back empty as they do for a zero total.
  EXPECT_EQ(PipelineTimings(nan, 1, 0, 0, 0, 0).bottleneckStage(), "Model Compilation");
  EXPECT_TRUE(PipelineTimings(nan, 1, 0, 0, 0, 0).stagePercentages().empty());
}

TEST(DiarizationRecordsTest, ReadingKeepsTheStoredTotals) {
  nlohmann::ordered_json json = PipelineTimings(1, 2, 3, 4, 5, 5);
  EXPECT_EQ(json.size(), 8u);
  // The stages still add up to 20, but the stored 40 must win: 5 / 40 gives 12.5 percent.
  json["totalProcessingSeconds"] = 40;
  const auto read = json.get<PipelineTimings>();
  EXPECT_DOUBLE_EQ(read.totalProcessingSeconds(), 40);
  EXPECT_DOUBLE_EQ(read.stagePercentages().at("Speaker Clustering"), 12.5);
  json.erase("audioLoadingSeconds");
  EXPECT_THROW(json.get<PipelineTimings>(), platform::JsonFieldError);
}

TEST(DiarizationRecordsTest, ChunkEmbeddingNeedsEveryKeyAndIgnoresOthers) {
  // These fractions are exact in binary, so equality after the round trip needs no tolerance.
  const ChunkEmbedding chunk{"S1", 3, 1, 0.5, 2.5, {0.25f, -1}, {0.125, 2}};
  nlohmann::ordered_json json = chunk;
  json["extra"] = true;
  EXPECT_EQ(json.get<ChunkEmbedding>(), chunk);
  json.erase("rho128");
  EXPECT_THROW(json.get<ChunkEmbedding>(), platform::JsonFieldError);
}

TEST(DiarizationRecordsTest, SegmentsAndErrors) {
  // Equal contents still get different ids, and an end before the start gives a negative duration
  // instead of being clamped to zero.
  const TimedSpeakerSegment a("1", {1, 0}, 2.0f, 1.5f, 0.9f);
  const TimedSpeakerSegment b("1", {1, 0}, 2.0f, 1.5f, 0.9f);
  EXPECT_NE(a.id(), b.id());
  EXPECT_FLOAT_EQ(a.durationSeconds(), -0.5f);
  EXPECT_STREQ(DiarizerError::processingFailed("").what(), "Processing failed: ");
  EXPECT_STREQ(DiarizerError::notInitialized().what(),
               "Diarization system not initialized. Call initialize() first.");
}

}  // namespace
}  // namespace rivulet
