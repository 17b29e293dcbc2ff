// Seeded, reproducible k-means on L2-normalised embeddings, used to re-cluster to an exact
// speaker count. Pure functions; the generator is local to each call.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace rivulet::KMeansClustering {

// A 64-bit linear congruential generator; bounded draws reject the biased low range.
class SeededRNG {
 public:
  explicit SeededRNG(std::uint64_t seed = 0) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [0, bound); bound must be at least 1.
  std::uint64_t next(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

struct Result {
  std::vector<std::int64_t> clusters;
  std::vector<std::vector<double>> centroids;
};

// numClusters >= n gives every embedding its own cluster with the raw embeddings as
// centroids; an empty input, rows of length 0 or k <= 0 give zeros without centroids. An
// empty cluster is re-seeded with a random embedding. Rows of other lengths than the first
// are refused with std::invalid_argument.
Result clusterWithCentroids(const std::vector<std::vector<double>>& embeddings, std::int64_t numClusters,
                            std::int64_t maxIterations, std::optional<std::uint64_t> seed);

// Each row times 1 / norm when its norm is above 1e-10, else unchanged.
std::vector<std::vector<double>> normalizeEmbeddings(const std::vector<std::vector<double>>& embeddings);

// The index of the closest centroid by squared distance (the first minimum wins).
std::vector<std::int64_t> assignToCentroids(const std::vector<std::vector<double>>& embeddings,
                                            const std::vector<std::vector<double>>& centroids);

}  // namespace rivulet::KMeansClustering
