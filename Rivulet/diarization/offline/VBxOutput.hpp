// The result of VBx clustering: responsibilities, mixture weights, hard labels, optional
// centroids and the evidence lower bound per iteration. A plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace rivulet {

struct VBxOutput {
  static constexpr double activeClusterEpsilon = 1e-7;

  std::vector<std::vector<double>> gamma;  // [embedding][cluster]
  std::vector<double> pi;
  std::vector<std::vector<std::int64_t>> hardClusters;  // one list: the label of each embedding
  std::vector<std::vector<double>> centroids;           // empty from plain VBx
  std::int64_t numClusters = 0;
  std::vector<double> elbos;
  bool wasAdjusted = false;  // the speaker-count bounds forced re-clustering
  std::optional<std::int64_t> originalClusterCount;

  // Weights strictly above the epsilon; numClusters when pi is empty.
  std::int64_t activeClusterCount() const;
  // Distinct clusters that win at least one row of gamma (first maximum wins); the active
  // count when no row has entries.
  std::int64_t assignedClusterCount() const;
};

}  // namespace rivulet
