/*
 * Turns embeddings into cluster ids by building a merge tree and cutting it at a distance. cluster
 * scales the rows to unit length in one flat buffer, has centroid_linkage_compute fill the tree,
 * clamps the threshold, cuts with assignmentsFromDendrogram and renumbers with remapClusterIds. No
 * state is kept between calls. Bad row lengths and linkage failures are logged and answered with
 * one cluster per row, so the caller gets one id per row in those cases too.
 */
#include "Rivulet/diarization/offline/clustering/AHCClustering.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/detail/ShortestText.hpp"
#include "Rivulet/diarization/offline/clustering/CentroidLinkage.hpp"

namespace rivulet {
namespace {

std::vector<std::int64_t> ownClusters(std::size_t n) {
  std::vector<std::int64_t> ids(n);
  std::iota(ids.begin(), ids.end(), 0);
  return ids;
}

}  // namespace

std::vector<std::int64_t> AHCClustering::cluster(const std::vector<std::vector<double>>& embeddingFeatures,
                                                 double threshold) const {
  const AppLogger logger("OfflineAHC");
  const std::size_t n = embeddingFeatures.size();
  if (n == 0) return {};
  const std::size_t dimension = embeddingFeatures.front().size();
  if (dimension == 0) return std::vector<std::int64_t>(n, 0);
  if (n == 1) return {0};

  std::vector<double> flat(n * dimension);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& row = embeddingFeatures[i];
    if (row.size() != dimension) {
      logger.error("embedding " + std::to_string(i) + " has " + std::to_string(row.size()) +
                   " values, expected " + std::to_string(dimension));
      return ownClusters(n);
    }
    double sum = 0;
    for (const double x : row) sum += x * x;
    // A zero row has no direction, so it stays zero instead of being divided by 0; it then lies at
    // distance 1 from every unit row.
    const double scale = sum > 0 ? 1.0 / std::sqrt(sum) : 0.0;
    for (std::size_t d = 0; d < dimension; ++d) flat[i * dimension + d] = row[d] * scale;
  }

  // n rows need n - 1 merges of 4 values each, hence 4n - 4.
  std::vector<double> linkage(4 * n - 4, 0.0);
  const auto status = centroid_linkage_compute(flat.data(), n, dimension, linkage.data(), linkage.size());
  if (status != 0) {
    logger.error("centroid linkage failed with status " + std::to_string(status));
    return ownClusters(n);
  }
  const double cut = clampDistanceThreshold(threshold);
  return remapClusterIds(assignmentsFromDendrogram(linkage, static_cast<std::int64_t>(n), cut));
}

double AHCClustering::clampDistanceThreshold(double threshold) {
  const AppLogger logger("OfflineAHC");
  // NaN fails both range comparisons below, so it needs its own test to be reported.
  if (std::isnan(threshold)) {
    logger.warning("Clustering threshold is NaN; disabling AHC merging");
    return 0;
  }
  if (threshold < 0 || threshold > 2)
    logger.warning("Clustering threshold " + detail::shortestText(threshold) + " outside [0, 2]; clamping");
  return std::max(0.0, std::min(threshold, 2.0));
}

// Walks down from the root with an explicit stack, so a deep tree cannot exhaust the call stack.
// Example: count 3, rows [0, 1, 0.3, 2] and [2, 3, 1.1, 3], threshold 0.6. Root 4 is too high and
// pushes 2 and 3; node 3 is popped first and gives leaves 0 and 1 label 0, then leaf 2 gets label
// 1, so the result is [0, 0, 1].
std::vector<std::int64_t> AHCClustering::assignmentsFromDendrogram(const std::vector<double>& linkage,
                                                                   std::int64_t count,
                                                                   double distanceThreshold) {
  if (count < 1) return {};
  if (count == 1) return {0};
  const std::int64_t nodes = 2 * count - 1;
  std::vector<std::int64_t> left(nodes, -1), right(nodes, -1);
  std::vector<double> height(nodes, 0.0);
  const auto child = [&](double value) -> std::int64_t {
    // Anything that is not a node label of this tree is treated as absent.
    if (!std::isfinite(value) || value < 0 || value >= static_cast<double>(nodes)) return -1;
    return static_cast<std::int64_t>(value);
  };
  // Merge i is stored at node count + i. A linkage that is too short leaves the remaining nodes
  // with children -1 and height 0.
  for (std::int64_t i = 0; i + 1 < count && 4 * i + 3 < static_cast<std::int64_t>(linkage.size()); ++i) {
    left[count + i] = child(linkage[4 * i]);
    right[count + i] = child(linkage[4 * i + 1]);
    height[count + i] = linkage[4 * i + 2];
  }

  std::vector<std::int64_t> labels(count, -1);
  std::int64_t next = 0;
  std::vector<std::int64_t> stack{nodes - 1};
  std::vector<bool> visited(nodes, false);  // a malformed linkage may share or loop children
  while (!stack.empty()) {
    const std::int64_t v = stack.back();
    stack.pop_back();
    if (v < 0 || visited[v]) continue;
    visited[v] = true;
    if (v < count) {
      if (labels[v] == -1) labels[v] = next++;
      continue;
    }
    // The whole subtree becomes one cluster without looking at the heights inside it, because
    // centroid linkage can place a child higher than its parent. The test is inclusive, so a
    // threshold of 0 still joins nodes at height 0.
    if (height[v] <= distanceThreshold) {
      std::vector<std::int64_t> inner{v};
      std::vector<bool> seen(nodes, false);
      while (!inner.empty()) {
        const std::int64_t u = inner.back();
        inner.pop_back();
        if (u < 0 || seen[u]) continue;
        seen[u] = true;
        visited[u] = true;
        if (u < count) {
          labels[u] = next;
        } else {
          inner.push_back(left[u]);
          inner.push_back(right[u]);
        }
      }
      ++next;
      continue;
    }
    if (left[v] >= 0) stack.push_back(left[v]);
    if (right[v] >= 0) stack.push_back(right[v]);
  }
  // Leaves that the walk from the root did not reach get a cluster of their own, so no -1 is
  // returned.
  for (auto& label : labels)
    if (label == -1) label = next++;
  return labels;
}

std::vector<std::int64_t> AHCClustering::remapClusterIds(const std::vector<std::int64_t>& labels) {
  std::map<std::int64_t, std::int64_t> ids;
  std::vector<std::int64_t> out;
  out.reserve(labels.size());
  for (const auto label : labels) {
    // The size is read before the insertion, so a new label gets the next free id and a known one
    // keeps its own: [2, 0, 2, 1] becomes [0, 1, 0, 2].
    const auto [it, inserted] = ids.try_emplace(label, static_cast<std::int64_t>(ids.size()));
    out.push_back(it->second);
  }
  return out;
}

}  // namespace rivulet
