// The first speaker partition: centroid-linkage clustering of L2-normalised embeddings, cut
// top-down at a distance threshold (the first node on each path from the root whose height
// is at most the threshold becomes one cluster). Ids run 0, 1, 2 ... in order of first
// appearance. Between two unit vectors a height h means a cosine of 1 - h^2 / 2. A value
// without state; never fails.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet {

class AHCClustering {
 public:
  // One id per row. An empty input gives [], rows of length 0 give zeros, one row gives [0].
  // Rows of another length than the first, or a failing linkage (a NaN in a row), give
  // every row its own cluster. The threshold is clamped to [0, 2]; NaN counts as 0.
  std::vector<std::int64_t> cluster(const std::vector<std::vector<double>>& embeddingFeatures,
                                    double threshold) const;

  static double clampDistanceThreshold(double threshold);
  // Labels from a linkage matrix of `count` leaves cut at `distanceThreshold`.
  static std::vector<std::int64_t> assignmentsFromDendrogram(const std::vector<double>& linkage,
                                                             std::int64_t count, double distanceThreshold);
  // Renumbers labels 0, 1, 2 ... by first appearance.
  static std::vector<std::int64_t> remapClusterIds(const std::vector<std::int64_t>& labels);
};

}  // namespace rivulet
