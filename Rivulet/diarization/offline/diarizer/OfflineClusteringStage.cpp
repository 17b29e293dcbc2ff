/*
 * Turns a prepared recording's embeddings into speaker segments, a speaker database and timings.
 * cluster drives the other methods in a fixed order: it selects finite embeddings for training,
 * builds and refines a partition of them, derives centroids, assigns every embedding to a
 * centroid, including those left out of training, and spreads the assignments into a
 * chunk-by-speaker table for reconstruction. Embeddings, features and assignments run in parallel,
 * so one index means the same embedding in each, while the training lists have an indexing of
 * their own.
 */
#include "Rivulet/diarization/offline/diarizer/OfflineClusteringStage.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/JsonFields.hpp"
#include "Rivulet/diarization/detail/ShortestText.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/OfflineEmbeddingExtractor.hpp"
#include "Rivulet/diarization/offline/OfflineReconstruction.hpp"
#include "Rivulet/diarization/offline/PLDATransform.hpp"
#include "Rivulet/diarization/offline/clustering/AHCClustering.hpp"
#include "Rivulet/diarization/offline/clustering/ConstrainedClusterAssignment.hpp"
#include "Rivulet/diarization/offline/clustering/SpeakerCountConstraints.hpp"
#include "Rivulet/diarization/offline/clustering/VBxClustering.hpp"

namespace rivulet {
namespace {

using Clock = std::chrono::steady_clock;

// A steady clock keeps the durations unaffected by changes to the system time.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Scales to unit length, {3, 4} to {0.6, 0.8}. A zero vector comes back unchanged, so its dot
// product with any finite vector is 0.
std::vector<double> normalized(std::vector<double> vector) {
  double sum = 0;
  for (const double x : vector) sum += x * x;
  if (!vector.empty() && sum > 0) {
    const double scale = 1.0 / std::sqrt(sum);
    for (auto& x : vector) x *= scale;
  }
  return vector;
}

// Plain means per label, in ascending label order because the map is sorted. A centroid's position
// is therefore the rank of its label: labels 2 and 5 give centroids 0 and 1. Lists of different
// lengths give no centroids.
std::vector<std::vector<double>> centroidsFromClusters(const std::vector<std::vector<double>>& embeddings,
                                                       const std::vector<std::int64_t>& clusters) {
  if (embeddings.empty() || embeddings.size() != clusters.size()) return {};
  std::map<std::int64_t, std::pair<std::vector<double>, std::int64_t>> sums;
  for (std::size_t i = 0; i < embeddings.size(); ++i) {
    auto& [sum, count] = sums[clusters[i]];
    // The first embedding of a label fixes the centroid's length. A shorter one later adds only to
    // the entries it has, yet still counts in the divisor.
    if (sum.empty()) sum.assign(embeddings[i].size(), 0.0);
    for (std::size_t d = 0; d < sum.size() && d < embeddings[i].size(); ++d) sum[d] += embeddings[i][d];
    ++count;
  }
  std::vector<std::vector<double>> centroids;
  for (auto& [label, entry] : sums) {
    for (auto& value : entry.first) value /= static_cast<double>(entry.second);
    centroids.push_back(std::move(entry.first));
  }
  return centroids;
}

// An exported embedding's keys, before the cluster it was assigned; the frame weights stay out.
constexpr std::tuple kExportedFields{detail::field("chunkIndex", &TimedEmbedding::chunkIndex),
                                     detail::field("speakerIndex", &TimedEmbedding::speakerIndex),
                                     detail::field("startFrame", &TimedEmbedding::startFrame),
                                     detail::field("endFrame", &TimedEmbedding::endFrame),
                                     detail::field("startTime", &TimedEmbedding::startTime),
                                     detail::field("endTime", &TimedEmbedding::endTime),
                                     detail::field("embedding256", &TimedEmbedding::embedding256),
                                     detail::field("rho128", &TimedEmbedding::rho128)};

}  // namespace

// Returns positions in the input, so that the features and rho vectors can be picked by the same
// index.
std::vector<std::size_t> OfflineClusteringStage::selectTrainingEmbeddings(
    const std::vector<TimedEmbedding>& timedEmbeddings) {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < timedEmbeddings.size(); ++i) {
    const auto& values = timedEmbeddings[i].embedding256;
    if (std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); }))
      indices.push_back(i);
  }
  // If no embedding is finite, all are used, so a non-empty input never gives an empty selection.
  if (indices.empty())
    for (std::size_t i = 0; i < timedEmbeddings.size(); ++i) indices.push_back(i);
  return indices;
}

// Tries three sources in turn: the k-means centroids of an adjusted result, means weighted by the
// posteriors, and plain means of the starting partition.
std::vector<std::vector<double>> OfflineClusteringStage::computeCentroids(
    const std::vector<std::vector<double>>& training, const VBxOutput& vbx,
    const std::vector<std::int64_t>& initialClusters) {
  if (training.empty()) return {};
  const std::size_t d = training.front().size();
  // This must come first: after an adjustment gamma still describes the partition that broke the
  // speaker bounds.
  if (vbx.wasAdjusted && !vbx.centroids.empty()) return vbx.centroids;
  if (!vbx.gamma.empty() && !vbx.pi.empty()) {
    std::vector<std::vector<double>> centroids;
    const std::size_t rows = std::min(training.size(), vbx.gamma.size());
    for (std::size_t s = 0; s < vbx.pi.size(); ++s) {
      // Speakers with a negligible or NaN weight get no centroid, and the later ones move up: if
      // only speakers 0 and 2 pass, speaker 2 becomes centroid 1. Centroid indices are therefore
      // not columns of gamma.
      if (!(vbx.pi[s] > VBxOutput::activeClusterEpsilon)) continue;
      std::vector<double> sum(d, 0.0);
      double total = 0;
      for (std::size_t j = 0; j < rows; ++j) {
        const double weight = s < vbx.gamma[j].size() ? vbx.gamma[j][s] : 0.0;
        if (!(weight > 0)) continue;
        // Each embedding counts by its posterior: the values 1 and 2 with weights 0.9 and 0.1 give
        // 1.1.
        for (std::size_t k = 0; k < d && k < training[j].size(); ++k) sum[k] += weight * training[j][k];
        total += weight;
      }
      // Without any positive weight the centroid stays a zero vector, which scores 0 against
      // finite embeddings.
      if (total > 0)
        for (auto& value : sum) value /= total;
      centroids.push_back(std::move(sum));
    }
    if (!centroids.empty()) return centroids;
  }
  return centroidsFromClusters(training, initialClusters);
}

// Cosine similarities, one row per embedding and one column per centroid. The centroids are
// normalized once up front rather than for each embedding.
std::vector<std::vector<double>> OfflineClusteringStage::centroidScores(
    const std::vector<std::vector<double>>& embeddingFeatures,
    const std::vector<std::vector<double>>& centroids) {
  std::vector<std::vector<double>> units;
  units.reserve(centroids.size());
  for (const auto& centroid : centroids) units.push_back(normalized(centroid));
  std::vector<std::vector<double>> scores;
  scores.reserve(embeddingFeatures.size());
  for (const auto& embedding : embeddingFeatures) {
    const auto unit = normalized(embedding);
    std::vector<double> row;
    row.reserve(units.size());
    for (const auto& centroid : units) {
      double dot = 0;
      // Vectors of different lengths score 0 instead of being read past the shorter one's end.
      if (!unit.empty() && centroid.size() == unit.size())
        for (std::size_t k = 0; k < unit.size(); ++k) dot += unit[k] * centroid[k];
      row.push_back(dot);
    }
    scores.push_back(std::move(row));
  }
  return scores;
}

std::vector<std::int64_t> OfflineClusteringStage::assignEmbeddings(
    const std::vector<std::vector<double>>& embeddingFeatures,
    const std::vector<std::vector<double>>& centroids) {
  if (embeddingFeatures.empty()) return {};
  // Without centroids everything goes to cluster 0, which keeps one assignment per embedding.
  if (centroids.empty()) return std::vector<std::int64_t>(embeddingFeatures.size(), 0);
  std::vector<std::int64_t> assignments;
  for (const auto& row : centroidScores(embeddingFeatures, centroids)) {
    // The strict comparison gives ties to the lower centroid index. A NaN score never wins, so a
    // row of NaN scores ends at index 0.
    double best = -std::numeric_limits<double>::infinity();
    std::int64_t index = 0;
    for (std::size_t c = 0; c < row.size(); ++c)
      if (row[c] > best) {
        best = row[c];
        index = static_cast<std::int64_t>(c);
      }
    assignments.push_back(index);
  }
  return assignments;
}

std::vector<std::vector<std::int64_t>> OfflineClusteringStage::buildChunkAssignments(
    const SegmentationOutput& segmentation, const std::vector<TimedEmbedding>& timedEmbeddings,
    const std::vector<std::int64_t>& assignments, std::int64_t clusterCount) {
  // A slot keeps -2 when no embedding gives it a cluster. Negative counts become 0 first, since
  // they would turn into huge sizes.
  std::vector<std::vector<std::int64_t>> table(
      std::max<std::int64_t>(0, segmentation.numChunks),
      std::vector<std::int64_t>(std::max<std::int64_t>(0, segmentation.numSpeakers), -2));
  for (std::size_t i = 0; i < timedEmbeddings.size() && i < assignments.size(); ++i) {
    const auto chunk = timedEmbeddings[i].chunkIndex;
    const auto speaker = timedEmbeddings[i].speakerIndex;
    const auto cluster = assignments[i];
    // An entry outside the table or naming an unknown cluster is dropped. With a cluster count of
    // 0 that drops them all.
    if (chunk < 0 || chunk >= segmentation.numChunks || speaker < 0 || speaker >= segmentation.numSpeakers ||
        cluster < 0 || cluster >= clusterCount)
      continue;
    // If two embeddings share a chunk and speaker, the later one in the list decides.
    table[chunk][speaker] = cluster;
  }
  return table;
}

void OfflineClusteringStage::exportEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                                              const std::vector<std::int64_t>& assignments,
                                              const std::string& path) {
  auto payload = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < embeddings.size(); ++i) {
    const auto& e = embeddings[i];
    const auto finite = [](const auto& values) {
      return std::all_of(values.begin(), values.end(), [](auto v) { return std::isfinite(v); });
    };
    // JSON has no form for NaN or infinity. The whole payload is checked before the file is
    // opened, so a bad number leaves an existing file untouched.
    if (!std::isfinite(e.startTime) || !std::isfinite(e.endTime) || !finite(e.embedding256) ||
        !finite(e.rho128))
      throw OfflineDiarizationError::exportFailed("embedding " + std::to_string(i) +
                                                  " holds a non-finite number");
    nlohmann::ordered_json object;
    detail::writeFields(object, e, kExportedFields);
    // An embedding without an assignment is exported with cluster -1.
    object["cluster"] = i < assignments.size() ? assignments[i] : -1;
    payload.push_back(std::move(object));
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << payload.dump();
  // Closing flushes the buffer, so the check after it also catches errors that appear only at that
  // point.
  out.close();
  if (!out) throw OfflineDiarizationError::exportFailed("cannot write " + path);
  AppLogger("OfflineDiarizer")
      .info("Exported " + std::to_string(embeddings.size()) + " embeddings to " + path);
}

DiarizationResult OfflineClusteringStage::cluster(const PreparedDiarization& prepared) const {
  const AppLogger logger("OfflineDiarizer");
  // Runs to the end of the method, while clusteringStart below covers only the steps up to the
  // chunk table. The difference goes into the post-processing time.
  const auto clusterStart = Clock::now();
  const PLDATransform plda(models_.pldaRhoModel, models_.pldaPsi);
  const auto& timed = prepared.timedEmbeddings;
  if (timed.empty()) throw OfflineDiarizationError::noSpeechDetected();

  std::vector<std::vector<double>> features, rho;
  features.reserve(timed.size());
  for (const auto& e : timed) {
    features.emplace_back(e.embedding256.begin(), e.embedding256.end());
    rho.push_back(e.rho128);
  }
  const auto clusteringStart = Clock::now();
  const auto training = selectTrainingEmbeddings(timed);
  std::vector<std::vector<double>> trainingFeatures, trainingRho;
  // Both training lists are filled in the same order, so a row of gamma computed from trainingRho
  // belongs to the same row of trainingFeatures when the centroids are weighted.
  for (const auto i : training) {
    trainingFeatures.push_back(features[i]);
    trainingRho.push_back(rho[i]);
  }
  logger.debug("Clustering will use " + std::to_string(trainingFeatures.size()) + "/" +
               std::to_string(timed.size()) + " embeddings (NaN filtered)");

  std::vector<std::int64_t> initial;
  // Grouping needs at least two embeddings. A single one forms cluster 0 directly.
  if (trainingFeatures.size() >= 2)
    initial = AHCClustering().cluster(trainingFeatures, config_.clustering.threshold);
  else if (trainingFeatures.size() == 1)
    initial = {0};

  VBxOutput vbx;
  if (!trainingRho.empty() && !initial.empty()) {
    std::optional<SpeakerCountConstraints> constraints;
    const auto& c = config_.clustering;
    // Bounds are resolved only when at least one setting is present. Otherwise the empty optional
    // leaves the refined partition as it is.
    if (c.numSpeakers || c.minSpeakers || c.maxSpeakers)
      constraints = SpeakerCountConstraints::resolve(static_cast<std::int64_t>(trainingFeatures.size()),
                                                     c.numSpeakers, c.minSpeakers, c.maxSpeakers);
    vbx = VBxClustering(config_, plda.phiParameters())
              .refineWithConstraints(trainingRho, trainingFeatures, initial, constraints);
  } else {
    vbx.hardClusters = {initial};
    vbx.numClusters = initial.empty() ? 0 : *std::max_element(initial.begin(), initial.end()) + 1;
  }

  auto centroids = computeCentroids(trainingFeatures, vbx, initial);
  // As a last resort one centroid is the mean of all features, each given label 0.
  if (centroids.empty() && !features.empty())
    centroids = centroidsFromClusters(features, std::vector<std::int64_t>(features.size(), 0));

  std::vector<std::int64_t> assignments;
  // The constrained way needs a choice between at least two centroids and is skipped when k-means
  // has replaced the partition. It receives the chunk indices in the order of the score rows.
  if (config_.clustering.constrainedAssignment && !vbx.wasAdjusted && centroids.size() >= 2) {
    std::vector<std::int64_t> chunks;
    for (const auto& e : timed) chunks.push_back(e.chunkIndex);
    assignments = ConstrainedClusterAssignment::assign(centroidScores(features, centroids), chunks);
  } else {
    assignments = assignEmbeddings(features, centroids);
  }
  const auto clusterCount = static_cast<std::int64_t>(centroids.size());
  const auto chunkAssignments =
      buildChunkAssignments(prepared.segmentation, timed, assignments, clusterCount);
  const double clusteringSeconds = secondsSince(clusteringStart);
  std::map<std::int64_t, std::int64_t> histogram;
  for (const auto a : assignments) ++histogram[a];
  std::ostringstream text;
  text << "[";
  for (auto it = histogram.begin(); it != histogram.end(); ++it)
    text << (it == histogram.begin() ? "" : ", ") << it->first << ": " << it->second;
  text << "]";
  logger.debug("Clustering completed in " + detail::shortestText(clusteringSeconds) + "s with " +
               std::to_string(centroids.size()) + " centroids (assignment histogram: " + text.str() + ")");

  OfflineReconstruction::SpanEmbedder spanEmbedder;
  std::optional<OfflineEmbeddingExtractor> extractor;
  // spanEmbedder stays empty unless the option is on and both centroids and audio exist. The
  // extractor is built only in that case.
  if (config_.zeroVoteReembed.enabled && !centroids.empty() && prepared.audioSource) {
    extractor.emplace(models_.fbankModel, models_.embeddingModel, plda, config_);
    // The lambda holds references to extractor and prepared, so both must outlive buildSegments.
    // An exception becomes an empty result, and one failed span does not end the run.
    spanEmbedder = [&](double start, double end) -> std::optional<std::vector<float>> {
      try {
        return extractor->embedSpan(*prepared.audioSource, start, end);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    };
  }
  const OfflineReconstruction reconstruction(config_);
  std::optional<double> recordingSeconds;
  // 160000 samples at a rate of 16000 give 10 seconds. Without audio or a positive rate the length
  // stays unset.
  if (prepared.audioSource && config_.segmentation.sampleRate > 0)
    recordingSeconds = static_cast<double>(prepared.audioSource->sampleCount()) /
                       static_cast<double>(config_.segmentation.sampleRate);
  auto segments = reconstruction.buildSegments(prepared.segmentation, chunkAssignments, centroids,
                                               spanEmbedder, recordingSeconds);
  // Must run before segments is moved into the result.
  auto database = OfflineReconstruction::buildSpeakerDatabase(segments);

  if (config_.exportOptions.embeddingsPath)
    exportEmbeddings(timed, assignments, *config_.exportOptions.embeddingsPath);

  DiarizationResult result;
  if (config_.exposeChunkEmbeddings) {
    std::vector<ChunkEmbedding> chunks;
    for (std::size_t i = 0; i < timed.size(); ++i) {
      const auto& e = timed[i];
      // Labels count from 1, so cluster 0 is written as S1. This reads one assignment for each
      // embedding.
      chunks.push_back({"S" + std::to_string(assignments[i] + 1), e.chunkIndex, e.speakerIndex, e.startTime,
                        e.endTime, e.embedding256, e.rho128});
    }
    result.chunkEmbeddings = std::move(chunks);
  }
  const double clusterSeconds = secondsSince(clusterStart);
  // Post-processing is what remains of the wall time after the measured stages: 10 + 4 - 5 - 4 - 1
  // = 4. Stages that overlap can sum to more than the wall time, as in 6 + 2 - 5 - 5 - 1 = -3,
  // which becomes 0. The negated test also turns NaN into 0.
  double post = prepared.prepareWallSeconds + clusterSeconds - prepared.segmentationSeconds -
                prepared.embeddingExtractionSeconds - clusteringSeconds;
  if (!(post >= 0)) post = 0;
  result.segments = std::move(segments);
  result.speakerDatabase = std::move(database);
  result.timings =
      PipelineTimings(models_.compilationDuration, prepared.audioLoadingSeconds, prepared.segmentationSeconds,
                      prepared.embeddingExtractionSeconds, clusteringSeconds, post);
  return result;
}

}  // namespace rivulet
