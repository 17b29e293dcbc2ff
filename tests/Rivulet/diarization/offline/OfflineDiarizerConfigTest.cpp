/*
 * Checks the offline diarizer's configuration: its defaults, the refusals of validate() with their
 * exact messages, the copies made by withSpeakers(), and the flat list of settings against the
 * nested fields. distinctFlat() supplies one set of values, and expectNestedFields() looks for the
 * same values whether they came through fromFlat() or through the flat accessors, so the two
 * helpers must be changed together. The last test counts the clusters of a VBx result from its pi
 * and gamma.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerConfig.hpp"
#include "Rivulet/diarization/offline/VBxOutput.hpp"

namespace rivulet {
namespace {

using Kind = OfflineDiarizationError::Kind;
// Ordered comparisons with NaN are false, so a check that only refused values too low or too high
// would let it pass.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(OfflineDiarizerConfig, DefaultsAreValidAndGiveTenSecondWindowsEveryTwoSeconds) {
  const auto config = OfflineDiarizerConfig::defaults();
  EXPECT_NO_THROW(config.validate());
  // 160000 samples in ten seconds means 16 kHz, and a step of 32000 is a fifth of the window.
  EXPECT_EQ(config.samplesPerWindow(), 160000);
  EXPECT_EQ(config.samplesPerStep(), 32000);
  auto tiny = config;
  // The ratio alone would give 160000 * 1e-9 = 0.00016 samples; the step is held at 1 or more so
  // that windows still advance.
  tiny.segmentation.stepRatio = 1e-9;
  EXPECT_EQ(tiny.samplesPerStep(), 1);
}

// Each case damages a valid default configuration and compares the error's kind and its whole
// text, so a reworded message fails here too.
TEST(OfflineDiarizerConfig, ValidationReportsTheFirstFailingCheck) {
  struct Case {
    const char* name;
    std::function<void(OfflineDiarizerConfig&)> change;
    Kind kind;
    // The texts also fix how numbers are printed: 0 appears as 0.0, and the float 0.6F as 0.6
    // without the extra digits it has as a double.
    std::string message;
  };
  // The NaN case has two faults and pins the order: the threshold is reported before the window.
  // The Fb case leaves Fa at its default, which is why 0.07 stands in its text, and the last case
  // relies on a default onset below 0.6.
  const std::vector<Case> cases = {
      {"threshold above 2", [](auto& c) { c.clustering.threshold = 2.5; }, Kind::invalidConfiguration,
       "Invalid configuration: clustering.threshold must be within (0, 2], got 2.5"},
      {"threshold 0", [](auto& c) { c.clustering.threshold = 0; }, Kind::invalidConfiguration,
       "Invalid configuration: clustering.threshold must be within (0, 2], got 0.0"},
      {"threshold NaN hides a bad window",
       [](auto& c) {
         c.clustering.threshold = kNaN;
         c.segmentation.windowDurationSeconds = -1;
       },
       Kind::invalidConfiguration,
       "Invalid configuration: clustering.threshold must be within (0, 2], got nan"},
      {"Fb zero", [](auto& c) { c.clustering.warmStartFb = 0; }, Kind::invalidConfiguration,
       "Invalid configuration: clustering warm-start Fa/Fb must be positive (Fa=0.07, Fb=0.0)"},
      {"window zero", [](auto& c) { c.segmentation.windowDurationSeconds = 0; }, Kind::invalidConfiguration,
       "Invalid configuration: segmentation.windowDurationSeconds must be positive, got 0.0"},
      {"sample rate zero", [](auto& c) { c.segmentation.sampleRate = 0; }, Kind::invalidConfiguration,
       "Invalid configuration: sampleRate must be positive"},
      {"step ratio zero", [](auto& c) { c.segmentation.stepRatio = 0; }, Kind::invalidConfiguration,
       "Invalid configuration: segmentation.stepRatio must be within (0, 1], got 0.0"},
      {"batch size zero", [](auto& c) { c.embedding.batchSize = 0; }, Kind::invalidBatchSize,
       "Invalid batch size: embeddingBatchSize must be > 0"},
      {"batch size 33", [](auto& c) { c.embedding.batchSize = 33; }, Kind::invalidBatchSize,
       "Invalid batch size: embeddingBatchSize must be <= 32 to fit PLDA batch limits"},
      {"no VBx iterations", [](auto& c) { c.vbx.maxIterations = 0; }, Kind::invalidConfiguration,
       "Invalid configuration: maxVBxIterations must be > 0, got 0"},
      {"tolerance zero", [](auto& c) { c.vbx.convergenceTolerance = 0; }, Kind::invalidConfiguration,
       "Invalid configuration: convergenceTolerance must be positive"},
      {"negative minimum segment", [](auto& c) { c.embedding.minSegmentDurationSeconds = -1; },
       Kind::invalidConfiguration, "Invalid configuration: embedding.minSegmentDuration must be >= 0"},
      {"negative gap", [](auto& c) { c.postProcessing.minGapDurationSeconds = -0.1; },
       Kind::invalidConfiguration, "Invalid configuration: minGapDuration must be >= 0"},
      {"negative re-embed run", [](auto& c) { c.zeroVoteReembed.minDurationSeconds = -0.5; },
       Kind::invalidConfiguration,
       "Invalid configuration: zeroVoteReembed.minDurationSeconds must be >= 0, got -0.5"},
      {"negative minimum on", [](auto& c) { c.segmentation.minDurationOn = -1; }, Kind::invalidConfiguration,
       "Invalid configuration: segmentation.minDurationOn must be >= 0"},
      {"negative minimum off", [](auto& c) { c.segmentation.minDurationOff = -1; },
       Kind::invalidConfiguration, "Invalid configuration: segmentation.minDurationOff must be >= 0"},
      {"onset above 1", [](auto& c) { c.segmentation.speechOnsetThreshold = 1.5F; },
       Kind::invalidConfiguration,
       "Invalid configuration: speechOnsetThreshold must be within [0, 1], got 1.5"},
      {"offset above onset", [](auto& c) { c.segmentation.speechOffsetThreshold = 0.6F; },
       Kind::invalidConfiguration,
       "Invalid configuration: speechOffsetThreshold must be within [0, speechOnsetThreshold], got 0.6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Defaults are taken anew for each case, or the fault of one would remain in the next and
    // could be reported in its place.
    auto config = OfflineDiarizerConfig::defaults();
    c.change(config);
    try {
      config.validate();
      // ADD_FAILURE does not return, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const OfflineDiarizationError& error) {
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(OfflineDiarizerConfig, BoundaryValuesPass) {
  auto config = OfflineDiarizerConfig::defaults();
  // These are the closed ends of the ranges: threshold 2 and ratio 1 are allowed although 0 is
  // not, the offset may equal the onset, and 32 is the largest batch.
  config.clustering.threshold = 2.0;
  config.segmentation.stepRatio = 1.0;
  config.segmentation.speechOnsetThreshold = 1.0F;
  config.segmentation.speechOffsetThreshold = 1.0F;
  config.embedding.minSegmentDurationSeconds = 0;
  config.postProcessing.minGapDurationSeconds = 0;
  config.embedding.batchSize = 32;
  EXPECT_NO_THROW(config.validate());
  // Both go to 0 together: the offset may not exceed the onset, so an offset left at 1 would be
  // refused.
  config.segmentation.speechOnsetThreshold = 0;
  config.segmentation.speechOffsetThreshold = 0;
  EXPECT_NO_THROW(config.validate());
}

TEST(OfflineDiarizerConfig, SpeakerCountCopiesReplaceEachOther) {
  const auto bounded = OfflineDiarizerConfig::defaults().withSpeakers(2, 5);
  // A fixed count clears the bounds, and new bounds clear the count. The call works on a copy, as
  // bounded and exact are const.
  const auto exact = bounded.withSpeakers(3);
  EXPECT_EQ(exact.clustering.numSpeakers, 3);
  EXPECT_FALSE(exact.clustering.minSpeakers);
  EXPECT_FALSE(exact.clustering.maxSpeakers);
  // The second argument, even when empty, selects the form that takes bounds: at least 2 speakers
  // and no upper limit.
  const auto rebounded = exact.withSpeakers(2, std::nullopt);
  EXPECT_FALSE(rebounded.clustering.numSpeakers);
  EXPECT_EQ(rebounded.clustering.minSpeakers, 2);
  EXPECT_TRUE(rebounded.clustering.constrainedAssignment);
}

// Distinct values for every flat field, none of them a default.
OfflineDiarizerConfig::Flat distinctFlat() {
  // Designated initialisers must follow the order in which Flat declares its fields. The set must
  // also pass validate(): the offset 0.4 is not above the onset 0.6, and a batch of 16 is within
  // 32.
  return {.clusteringThreshold = 0.7,
          .fa = 0.11,
          .fb = 0.9,
          .windowDuration = 5.0,
          .sampleRate = 8000,
          .segmentationStepRatio = 0.25,
          .embeddingBatchSize = 16,
          .embeddingExcludeOverlap = false,
          .embeddingSkipStrategy = OfflineDiarizerConfig::MaskSimilaritySkip{0.95F},
          .minSegmentDuration = 1.5,
          .minGapDuration = 0.2,
          .exclusiveSegments = false,
          .speechOnsetThreshold = 0.6F,
          .speechOffsetThreshold = 0.4F,
          .segmentationMinDurationOn = 0.3,
          .segmentationMinDurationOff = 0.05,
          .maxVBxIterations = 12,
          .convergenceTolerance = 0.001,
          .embeddingExportPath = "/tmp/embeddings.json"};
}

// The nested fields that hold the flat ones, in the flat list's order.
void expectNestedFields(const OfflineDiarizerConfig& c) {
  // Plain equality is enough because the numbers are copied, not computed. The float fields need F
  // literals, since 0.6F and the double 0.6 differ.
  EXPECT_EQ(c.clustering.threshold, 0.7);
  EXPECT_EQ(c.clustering.warmStartFa, 0.11);
  EXPECT_EQ(c.clustering.warmStartFb, 0.9);
  EXPECT_EQ(c.segmentation.windowDurationSeconds, 5.0);
  EXPECT_EQ(c.segmentation.sampleRate, 8000);
  EXPECT_EQ(c.segmentation.stepRatio, 0.25);
  EXPECT_EQ(c.embedding.batchSize, 16);
  EXPECT_FALSE(c.embedding.excludeOverlap);
  // Leaves this helper before an empty optional is read; the calling test goes on.
  ASSERT_TRUE(c.embedding.skipStrategy);
  EXPECT_EQ(c.embedding.skipStrategy->threshold, 0.95F);
  EXPECT_EQ(c.embedding.minSegmentDurationSeconds, 1.5);
  EXPECT_EQ(c.postProcessing.minGapDurationSeconds, 0.2);
  EXPECT_FALSE(c.postProcessing.exclusiveSegments);
  EXPECT_EQ(c.segmentation.speechOnsetThreshold, 0.6F);
  EXPECT_EQ(c.segmentation.speechOffsetThreshold, 0.4F);
  EXPECT_EQ(c.segmentation.minDurationOn, 0.3);
  EXPECT_EQ(c.segmentation.minDurationOff, 0.05);
  EXPECT_EQ(c.vbx.maxIterations, 12);
  EXPECT_EQ(c.vbx.convergenceTolerance, 0.001);
  EXPECT_EQ(c.exportOptions.embeddingsPath, "/tmp/embeddings.json");
}

TEST(OfflineDiarizerConfig, TheFlatListLandsInTheNestedFieldsAndFixesTheRest) {
  const auto config = OfflineDiarizerConfig::fromFlat(distinctFlat());
  expectNestedFields(config);
  // The speaker counts, the constrained assignment, the re-embedding and the chunk embeddings have
  // no entry in the flat list, so fromFlat() decides them itself.
  EXPECT_FALSE(config.clustering.minSpeakers);
  EXPECT_FALSE(config.clustering.maxSpeakers);
  EXPECT_FALSE(config.clustering.numSpeakers);
  EXPECT_TRUE(config.clustering.constrainedAssignment);
  EXPECT_FALSE(config.zeroVoteReembed.enabled);
  EXPECT_EQ(config.zeroVoteReembed.minDurationSeconds, 0.4);
  EXPECT_FALSE(config.exposeChunkEmbeddings);
  EXPECT_NO_THROW(config.validate());
}

TEST(OfflineDiarizerConfig, FlatAccessorsReadAndWriteOneNestedFieldEach) {
  const auto f = distinctFlat();
  // Starts from a default object and writes through the accessors alone, so a value that differs
  // from the default can only have arrived that way.
  OfflineDiarizerConfig c;
  c.clusteringThreshold() = f.clusteringThreshold;
  c.fa() = f.fa;
  c.fb() = f.fb;
  c.windowDuration() = f.windowDuration;
  c.sampleRate() = f.sampleRate;
  c.segmentationStepRatio() = f.segmentationStepRatio;
  c.embeddingBatchSize() = f.embeddingBatchSize;
  c.embeddingExcludeOverlap() = f.embeddingExcludeOverlap;
  c.embeddingSkipStrategy() = f.embeddingSkipStrategy;
  c.minSegmentDuration() = f.minSegmentDuration;
  c.minGapDuration() = f.minGapDuration;
  c.exclusiveSegments() = f.exclusiveSegments;
  c.speechOnsetThreshold() = f.speechOnsetThreshold;
  c.speechOffsetThreshold() = f.speechOffsetThreshold;
  c.segmentationMinDurationOn() = f.segmentationMinDurationOn;
  c.segmentationMinDurationOff() = f.segmentationMinDurationOff;
  c.maxVBxIterations() = f.maxVBxIterations;
  c.convergenceTolerance() = f.convergenceTolerance;
  c.embeddingExportPath() = f.embeddingExportPath;
  expectNestedFields(c);
  EXPECT_TRUE(c.clustering.constrainedAssignment);
  EXPECT_FALSE(c.zeroVoteReembed.enabled);

  // Through a const reference the calls pick the const overloads, which the writes above do not
  // reach.
  const OfflineDiarizerConfig& read = c;
  EXPECT_EQ(read.clusteringThreshold(), 0.7);
  EXPECT_EQ(read.fa(), 0.11);
  EXPECT_EQ(read.fb(), 0.9);
  EXPECT_EQ(read.windowDuration(), 5.0);
  EXPECT_EQ(read.sampleRate(), 8000);
  EXPECT_EQ(read.segmentationStepRatio(), 0.25);
  EXPECT_EQ(read.embeddingBatchSize(), 16);
  EXPECT_FALSE(read.embeddingExcludeOverlap());
  EXPECT_EQ(read.embeddingSkipStrategy()->threshold, 0.95F);
  EXPECT_EQ(read.minSegmentDuration(), 1.5);
  EXPECT_EQ(read.minGapDuration(), 0.2);
  EXPECT_FALSE(read.exclusiveSegments());
  EXPECT_EQ(read.speechOnsetThreshold(), 0.6F);
  EXPECT_EQ(read.speechOffsetThreshold(), 0.4F);
  EXPECT_EQ(read.segmentationMinDurationOn(), 0.3);
  EXPECT_EQ(read.segmentationMinDurationOff(), 0.05);
  EXPECT_EQ(read.maxVBxIterations(), 12);
  EXPECT_EQ(read.convergenceTolerance(), 0.001);
  EXPECT_EQ(read.embeddingExportPath(), "/tmp/embeddings.json");
}

TEST(VBxOutput, CountsActiveAndAssignedClusters) {
  VBxOutput out;
  out.numClusters = 4;
  // With pi and gamma empty, both counts fall back to numClusters.
  EXPECT_EQ(out.activeClusterCount(), 4);
  EXPECT_EQ(out.assignedClusterCount(), 4);
  // The weight 1e-7 is too small to count as active, so 2 of the 3 clusters remain.
  out.pi = {0.5, 1e-7, 0.5};
  EXPECT_EQ(out.activeClusterCount(), 2);
  // Each row goes to its largest entry, here clusters 1, 0 and 1, so two different clusters are
  // assigned.
  out.gamma = {{0.2, 0.8}, {0.9, 0.1}, {0.4, 0.6}};
  EXPECT_EQ(out.assignedClusterCount(), 2);
  // A tie goes to the same cluster in both rows, and the empty row adds none, which leaves one.
  out.gamma = {{0.5, 0.5}, {0.5, 0.5}, {}};
  EXPECT_EQ(out.assignedClusterCount(), 1);
}

}  // namespace
}  // namespace rivulet
