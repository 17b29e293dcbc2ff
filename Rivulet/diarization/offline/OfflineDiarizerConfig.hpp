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
