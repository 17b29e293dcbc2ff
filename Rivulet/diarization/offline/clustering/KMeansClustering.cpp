/*
 * Groups embeddings into a requested number of clusters by alternating assignment and averaging.
 * clusterWithCentroids settles the trivial cases, normalises the rows, picks starting centroids
 * and loops over assignToCentroids and updateCentroids until the labels repeat or the iteration
 * limit is reached. One SeededRNG is passed through the start and the re-seeding, so the number
 * and order of draws are part of the result: an added or dropped draw changes later ones.
 */
#include "Rivulet/diarization/offline/clustering/KMeansClustering.hpp"

#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

#include "Rivulet/core/AppLogger.hpp"

namespace rivulet::KMeansClustering {
namespace {

constexpr double kFarthest = std::numeric_limits<double>::max();

// Picks k different rows as the start by shuffling the indices; k must not exceed the number of
// rows.
std::vector<std::vector<double>> initializeCentroids(const std::vector<std::vector<double>>& x,
                                                     std::int64_t k, SeededRNG& rng) {
  const std::size_t n = x.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  if (n >= 2) {
    // Position i is final after step i, so k steps would pick the same rows, but the remaining
    // draws also move the generator on for later re-seeding.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const auto r = static_cast<std::size_t>(rng.next(n - i));
      if (r != 0) std::swap(order[i], order[i + r]);
    }
  }
  std::vector<std::vector<double>> centroids;
  for (std::int64_t c = 0; c < k; ++c) centroids.push_back(x[order[c]]);
  return centroids;
}

std::vector<std::vector<double>> updateCentroids(const std::vector<std::vector<double>>& x,
                                                 const std::vector<std::int64_t>& assignment, std::int64_t k,
                                                 std::size_t dimension, SeededRNG& rng) {
  std::vector<std::vector<double>> sums(k, std::vector<double>(dimension, 0.0));
  std::vector<std::int64_t> counts(k, 0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::int64_t c = assignment[i];
    ++counts[c];
    for (std::size_t d = 0; d < dimension; ++d) sums[c][d] += x[i][d];
  }
  for (std::int64_t c = 0; c < k; ++c) {
    if (counts[c] == 0) {
      // Averaging an empty cluster would divide by 0. Clusters are handled in index order, which
      // fixes which draw each empty one receives.
      sums[c] = x[rng.next(x.size())];
    } else {
      const double scale = 1.0 / static_cast<double>(counts[c]);
      for (auto& value : sums[c]) value *= scale;
    }
  }
  return sums;
}

}  // namespace

// Unsigned overflow wraps, which gives the modulus 2^64.
std::uint64_t SeededRNG::next() {
  state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
  return state_;
}

// Maps a draw to the range through the high 64 bits of draw * bound, with no division in the usual
// case. The low bits show the draws that would favour some results. For bound 3, floor is 1, so
// just the draw 0 is rejected and the other 2^64 - 1 draws split evenly into three.
std::uint64_t SeededRNG::next(std::uint64_t bound) {
  auto product = static_cast<unsigned __int128>(next()) * bound;
  auto low = static_cast<std::uint64_t>(product);
  if (low < bound) {
    const std::uint64_t floor = (0 - bound) % bound;  // (2^64 - bound) mod bound
    while (low < floor) {
      product = static_cast<unsigned __int128>(next()) * bound;
      low = static_cast<std::uint64_t>(product);
    }
  }
  return static_cast<std::uint64_t>(product >> 64);
}

std::vector<std::vector<double>> normalizeEmbeddings(const std::vector<std::vector<double>>& embeddings) {
  std::vector<std::vector<double>> out = embeddings;
  for (auto& row : out) {
    double sum = 0;
    for (const double x : row) sum += x * x;
    const double norm = std::sqrt(sum);
    // A row of almost no length has no usable direction, and scaling it would blow up rounding
    // noise.
    if (norm > 1e-10)
      for (auto& x : row) x *= 1.0 / norm;
  }
  return out;
}

std::vector<std::int64_t> assignToCentroids(const std::vector<std::vector<double>>& embeddings,
                                            const std::vector<std::vector<double>>& centroids) {
  std::vector<std::int64_t> out;
  out.reserve(embeddings.size());
  for (const auto& row : embeddings) {
    double best = kFarthest;
    std::int64_t index = 0;
    for (std::size_t c = 0; c < centroids.size(); ++c) {
      double distance = kFarthest;
      // A centroid of another length stays at the largest distance, which the strict comparison
      // below cannot accept. With no usable centroid the index is 0.
      if (centroids[c].size() == row.size()) {
        distance = 0;
        for (std::size_t d = 0; d < row.size(); ++d) {
          const double diff = row[d] - centroids[c][d];
          distance += diff * diff;
        }
      }
      if (distance < best) {
        best = distance;
        index = static_cast<std::int64_t>(c);
      }
    }
    out.push_back(index);
  }
  return out;
}

Result clusterWithCentroids(const std::vector<std::vector<double>>& embeddings, std::int64_t numClusters,
                            std::int64_t maxIterations, std::optional<std::uint64_t> seed) {
  const std::size_t n = embeddings.size();
  if (n == 0) return {};
  const std::size_t dimension = embeddings.front().size();
  for (const auto& row : embeddings)
    if (row.size() != dimension) throw std::invalid_argument("k-means embeddings differ in length");
  if (dimension == 0) return {std::vector<std::int64_t>(n, 0), {}};
  const std::int64_t k = std::min(static_cast<std::int64_t>(n), numClusters);
  if (k <= 0) return {std::vector<std::int64_t>(n, 0), {}};
  // From here on k is between 1 and n - 1, as the start selection requires.
  if (numClusters >= static_cast<std::int64_t>(n)) {
    Result identity{std::vector<std::int64_t>(n), embeddings};
    std::iota(identity.clusters.begin(), identity.clusters.end(), 0);
    return identity;
  }
  // Without a seed the generator starts from 0, so repeated calls still agree.
  SeededRNG rng(seed.value_or(0));
  const auto x = normalizeEmbeddings(embeddings);
  auto centroids = initializeCentroids(x, k, rng);
  std::vector<std::int64_t> previous(n, 0);
  if (maxIterations <= 0) return {previous, centroids};
  const AppLogger logger("KMeansClustering");
  for (std::int64_t t = 1;; ++t) {
    auto assignment = assignToCentroids(x, centroids);
    // Stopping before another update means that each returned label is the closest of the returned
    // centroids.
    if (assignment == previous) return {assignment, centroids};
    centroids = updateCentroids(x, assignment, k, dimension, rng);
    if (t >= 82) logger.warning("K-Means slow convergence at iteration " + std::to_string(t));
    // At the limit the centroids have been recomputed after the labels, so a label may no longer
    // name the closest one.
    if (t == maxIterations) return {assignment, centroids};
    previous = std::move(assignment);
  }
}

}  // namespace rivulet::KMeansClustering
