/*
 * Counts clusters in two ways, by mixture weight or by the rows of gamma they win, the second
 * falling back on the first.
 */
#include "Rivulet/diarization/offline/VBxOutput.hpp"

#include <set>

namespace rivulet {

std::int64_t VBxOutput::activeClusterCount() const {
  if (pi.empty()) return numClusters;
  std::int64_t count = 0;
  for (const double weight : pi)
    if (weight > activeClusterEpsilon) ++count;
  return count;
}

std::int64_t VBxOutput::assignedClusterCount() const {
  std::set<std::size_t> winners;
  for (const auto& row : gamma) {
    // Without this skip, an empty row would count as a win for cluster 0.
    if (row.empty()) continue;
    std::size_t best = 0;
    for (std::size_t s = 1; s < row.size(); ++s)
      if (row[s] > row[best]) best = s;
    winners.insert(best);
  }
  if (winners.empty()) return activeClusterCount();
  return static_cast<std::int64_t>(winners.size());
}

}  // namespace rivulet
