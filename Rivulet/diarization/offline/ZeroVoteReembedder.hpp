// Finding stretches where the frame grid says one speaker talks but no cluster voted for it,
// and choosing a cluster for a fresh embedding of such a stretch. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace rivulet::ZeroVoteReembedder {

struct Assignment {
  std::int64_t clusterIndex = 0;
  std::vector<double> similarities;  // cosine to every centroid, in centroid order
};

// Runs [first, last + 1) of frames whose speaker count is exactly 1 and whose activation
// sums are all 0, at least minDurationSeconds long. None when frameDuration is not positive.
std::vector<std::pair<std::int64_t, std::int64_t>> detectRuns(
    const std::vector<std::int64_t>& speakerCountPerFrame,
    const std::vector<std::vector<double>>& activationSums, double frameDuration, double minDurationSeconds);

// The first centroid with the highest cosine; none for an empty or non-finite embedding, no
// centroids, a length mismatch or a non-finite cosine.
std::optional<Assignment> assignment(const std::vector<float>& embedding,
                                     const std::vector<std::vector<double>>& centroids);

}  // namespace rivulet::ZeroVoteReembedder
