// Everything that tunes the offline (whole-recording) diarizer: segmentation windows,
// embedding extraction, clustering, VBx refinement, post-processing, zero-vote
// re-embedding and the optional embeddings export. Defaults are the "community" presets.
// A plain copyable value; the diarizer validates it before any work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rivulet {

struct OfflineDiarizerConfig {
  struct Segmentation {
    double windowDurationSeconds = 10.0;
    std::int64_t sampleRate = 16000;
    double minDurationOn = 0.0;   // with embedding.minSegmentDurationSeconds: shortest segment kept
    double minDurationOff = 0.0;  // with postProcessing.minGapDurationSeconds: merge gap
    double stepRatio = 0.2;       // hop between window starts, as a fraction of a window
    float speechOnsetThreshold = 0.5F;
    float speechOffsetThreshold = 0.5F;  // validated only
  };

  // Reuse a speaker's cached embedding when its new mask is at least this cosine-similar to
  // the cached one (within one filter-bank batch); absent embeds every mask.
  struct MaskSimilaritySkip {
    float threshold = 0;
  };

  struct Embedding {
    std::int64_t batchSize = 32;  // at most the PLDA model's batch limit
    bool excludeOverlap = true;
    double minSegmentDurationSeconds = 1.0;
    std::optional<MaskSimilaritySkip> skipStrategy;
  };

  struct Clustering {
    double threshold = 0.6;  // agglomerative cut distance on unit vectors
    double warmStartFa = 0.07;
    double warmStartFb = 0.8;
    std::optional<std::int64_t> minSpeakers;
    std::optional<std::int64_t> maxSpeakers;
    std::optional<std::int64_t> numSpeakers;  // takes precedence over the bounds
    bool constrainedAssignment = true;        // speakers of one chunk go to distinct clusters
  };

  struct VBx {
    std::int64_t maxIterations = 20;
    double convergenceTolerance = 0.0001;
  };

  struct PostProcessing {
    double minGapDurationSeconds = 0.1;
    bool exclusiveSegments = true;
  };

  struct ZeroVoteReembed {
    bool enabled = false;
    double minDurationSeconds = 0.4;
  };

  struct Export {
    std::optional<std::string> embeddingsPath;
  };

  Segmentation segmentation{};
  Embedding embedding{};
  Clustering clustering{};
  VBx vbx{};
  PostProcessing postProcessing{};
  ZeroVoteReembed zeroVoteReembed{};
  Export exportOptions{};
  bool exposeChunkEmbeddings = false;

  static OfflineDiarizerConfig defaults() { return {}; }

  // The most used fields in one flat list. Every field must be given (designated
  // initializers, in this order); each lands in the nested field its accessor below names.
  struct Flat {
    double clusteringThreshold;
    double fa;
    double fb;
    double windowDuration;
    std::int64_t sampleRate;
    double segmentationStepRatio;
    std::int64_t embeddingBatchSize;
    bool embeddingExcludeOverlap;
    std::optional<MaskSimilaritySkip> embeddingSkipStrategy;
    double minSegmentDuration;
    double minGapDuration;
    bool exclusiveSegments;
    float speechOnsetThreshold;
    float speechOffsetThreshold;
    double segmentationMinDurationOn;
    double segmentationMinDurationOff;
    std::int64_t maxVBxIterations;
    double convergenceTolerance;
    std::optional<std::string> embeddingExportPath;
  };
  // The fields the list has no entry for keep their defaults: no speaker bounds or count,
  // constrained assignment, no zero-vote re-embedding (0.4 s), no exposed chunk embeddings.
  static OfflineDiarizerConfig fromFlat(const Flat& flat);

  // Flat read-write access to single nested fields.
  double& clusteringThreshold() { return clustering.threshold; }
  double clusteringThreshold() const { return clustering.threshold; }
  double& fa() { return clustering.warmStartFa; }
  double fa() const { return clustering.warmStartFa; }
  double& fb() { return clustering.warmStartFb; }
  double fb() const { return clustering.warmStartFb; }
  double& windowDuration() { return segmentation.windowDurationSeconds; }
  double windowDuration() const { return segmentation.windowDurationSeconds; }
  std::int64_t& sampleRate() { return segmentation.sampleRate; }
  std::int64_t sampleRate() const { return segmentation.sampleRate; }
  double& segmentationStepRatio() { return segmentation.stepRatio; }
  double segmentationStepRatio() const { return segmentation.stepRatio; }
  double& segmentationMinDurationOn() { return segmentation.minDurationOn; }
  double segmentationMinDurationOn() const { return segmentation.minDurationOn; }
  double& segmentationMinDurationOff() { return segmentation.minDurationOff; }
  double segmentationMinDurationOff() const { return segmentation.minDurationOff; }
  float& speechOnsetThreshold() { return segmentation.speechOnsetThreshold; }
  float speechOnsetThreshold() const { return segmentation.speechOnsetThreshold; }
  float& speechOffsetThreshold() { return segmentation.speechOffsetThreshold; }
  float speechOffsetThreshold() const { return segmentation.speechOffsetThreshold; }
  std::int64_t& embeddingBatchSize() { return embedding.batchSize; }
  std::int64_t embeddingBatchSize() const { return embedding.batchSize; }
  bool& embeddingExcludeOverlap() { return embedding.excludeOverlap; }
  bool embeddingExcludeOverlap() const { return embedding.excludeOverlap; }
  std::optional<MaskSimilaritySkip>& embeddingSkipStrategy() { return embedding.skipStrategy; }
  const std::optional<MaskSimilaritySkip>& embeddingSkipStrategy() const { return embedding.skipStrategy; }
  double& minSegmentDuration() { return embedding.minSegmentDurationSeconds; }
  double minSegmentDuration() const { return embedding.minSegmentDurationSeconds; }
  std::int64_t& maxVBxIterations() { return vbx.maxIterations; }
  std::int64_t maxVBxIterations() const { return vbx.maxIterations; }
  double& convergenceTolerance() { return vbx.convergenceTolerance; }
  double convergenceTolerance() const { return vbx.convergenceTolerance; }
  double& minGapDuration() { return postProcessing.minGapDurationSeconds; }
  double minGapDuration() const { return postProcessing.minGapDurationSeconds; }
  bool& exclusiveSegments() { return postProcessing.exclusiveSegments; }
  bool exclusiveSegments() const { return postProcessing.exclusiveSegments; }
  std::optional<std::string>& embeddingExportPath() { return exportOptions.embeddingsPath; }
  const std::optional<std::string>& embeddingExportPath() const { return exportOptions.embeddingsPath; }

  // windowDurationSeconds x sampleRate, truncated toward zero.
  std::int64_t samplesPerWindow() const;
  // stepRatio x samplesPerWindow(), truncated toward zero, at least 1.
  std::int64_t samplesPerStep() const;

  // A copy with the given bounds and no exact count.
  OfflineDiarizerConfig withSpeakers(std::optional<std::int64_t> minSpeakers,
                                     std::optional<std::int64_t> maxSpeakers) const;
  // A copy with the exact count and no bounds.
  OfflineDiarizerConfig withSpeakers(std::int64_t exactly) const;

  // Throws OfflineDiarizationError for the first failing check, in a fixed order:
  // clustering threshold, Fa/Fb, window, sample rate, step ratio, batch size (two checks),
  // VBx iterations and tolerance, the minimum durations, the speech thresholds. A NaN field
  // fails its check.
  void validate() const;
};

}  // namespace rivulet
