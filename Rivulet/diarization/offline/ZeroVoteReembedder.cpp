/*
 * Finds long enough stretches of frames where one speaker is counted but every activation sum is
 * zero, and picks the centroid with the highest cosine for an embedding. The two functions share
 * no state and do not call each other. detectRuns scans the frames once and returns half-open
 * index pairs; assignment returns either the winner with all similarities or nothing.
 */
#include "Rivulet/diarization/offline/ZeroVoteReembedder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rivulet::ZeroVoteReembedder {

std::vector<std::pair<std::int64_t, std::int64_t>> detectRuns(
    const std::vector<std::int64_t>& speakerCountPerFrame,
    const std::vector<std::vector<double>>& activationSums, double frameDuration, double minDurationSeconds) {
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  // The negated comparison turns away a NaN duration as well as zero and negative ones.
  if (!(frameDuration > 0)) return runs;
  const auto frames = static_cast<std::int64_t>(std::min(speakerCountPerFrame.size(), activationSums.size()));
  const auto keep = [&](std::int64_t first, std::int64_t end) {
    if (static_cast<double>(end - first) * frameDuration >= minDurationSeconds) runs.emplace_back(first, end);
  };
  std::int64_t runStart = -1;
  for (std::int64_t f = 0; f < frames; ++f) {
    const auto& sums = activationSums[f];
    // An empty row of sums passes all_of, so it counts as zero votes.
    const bool zeroVote = speakerCountPerFrame[f] == 1 &&
                          std::all_of(sums.begin(), sums.end(), [](double v) { return v == 0; });
    if (zeroVote && runStart < 0) runStart = f;
    if (!zeroVote && runStart >= 0) {
      keep(runStart, f);
      runStart = -1;
    }
  }
  // A run that reaches the last frame has no later frame to close it.
  if (runStart >= 0) keep(runStart, frames);
  return runs;
}

std::optional<Assignment> assignment(const std::vector<float>& embedding,
                                     const std::vector<std::vector<double>>& centroids) {
  if (embedding.empty() || centroids.empty()) return std::nullopt;
  if (!std::all_of(embedding.begin(), embedding.end(), [](float v) { return std::isfinite(v); }))
    return std::nullopt;
  Assignment result;
  double best = -std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < centroids.size(); ++c) {
    const auto& centroid = centroids[c];
    if (centroid.size() != embedding.size()) return std::nullopt;
    double dot = 0, xx = 0, cc = 0;
    for (std::size_t i = 0; i < centroid.size(); ++i) {
      dot += embedding[i] * centroid[i];
      xx += static_cast<double>(embedding[i]) * embedding[i];
      cc += centroid[i] * centroid[i];
    }
    const double cosine = dot / std::sqrt(xx * cc);
    // An all-zero vector gives 0 / 0, which is NaN; one such centroid voids the whole result
    // rather than being skipped.
    if (!std::isfinite(cosine)) return std::nullopt;
    result.similarities.push_back(cosine);
    if (cosine > best) {
      best = cosine;
      result.clusterIndex = static_cast<std::int64_t>(c);
    }
  }
  return result;
}

}  // namespace rivulet::ZeroVoteReembedder
