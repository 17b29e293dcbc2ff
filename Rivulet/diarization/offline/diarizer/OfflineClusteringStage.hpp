// The offline diarizer's last stage: clusters the prepared embeddings (agglomerative warm
// start on the finite embeddings, VBx on their PLDA features under the speaker-count bounds),
// derives one centroid per speaker in embedding space, assigns every embedding (speakers of
// one chunk to distinct clusters when constrained assignment is on), rebuilds timed segments
// on the frame grid and optionally exports the embeddings. Synchronous; no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Rivulet/diarization/DiarizationResult.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerConfig.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"
#include "Rivulet/diarization/offline/PreparedDiarization.hpp"
#include "Rivulet/diarization/offline/VBxOutput.hpp"

namespace rivulet {

class OfflineClusteringStage {
 public:
  OfflineClusteringStage(OfflineDiarizerConfig config, OfflineDiarizerModels models)
      : config_(std::move(config)), models_(std::move(models)) {}

  // Throws OfflineDiarizationError(noSpeechDetected) without embeddings, and
  // OfflineDiarizationError(exportFailed) when the export cannot be written.
  DiarizationResult cluster(const PreparedDiarization& prepared) const;

  // Positions whose embedding is all finite; every position when none is.
  static std::vector<std::size_t> selectTrainingEmbeddings(
      const std::vector<TimedEmbedding>& timedEmbeddings);
  // VBx's adjusted centroids, else the gamma-weighted means of the active speakers, else the
  // means of the initial clusters (ascending label order).
  static std::vector<std::vector<double>> computeCentroids(
      const std::vector<std::vector<double>>& trainingEmbeddings, const VBxOutput& vbxOutput,
      const std::vector<std::int64_t>& initialClusters);
  // Cosine of every embedding with every centroid (0 for length mismatches).
  static std::vector<std::vector<double>> centroidScores(
      const std::vector<std::vector<double>>& embeddingFeatures,
      const std::vector<std::vector<double>>& centroids);
  // The best-scoring centroid of each embedding (first maximum; 0 when none scores).
  static std::vector<std::int64_t> assignEmbeddings(const std::vector<std::vector<double>>& embeddingFeatures,
                                                    const std::vector<std::vector<double>>& centroids);
  // numChunks x numSpeakers clusters, -2 where no embedding was assigned.
  static std::vector<std::vector<std::int64_t>> buildChunkAssignments(
      const SegmentationOutput& segmentation, const std::vector<TimedEmbedding>& timedEmbeddings,
      const std::vector<std::int64_t>& assignments, std::int64_t clusterCount);
  // One JSON array of the embeddings with their clusters (-1 past the end of assignments).
  static void exportEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                               const std::vector<std::int64_t>& assignments, const std::string& path);

 private:
  OfflineDiarizerConfig config_;
  OfflineDiarizerModels models_;
};

}  // namespace rivulet
