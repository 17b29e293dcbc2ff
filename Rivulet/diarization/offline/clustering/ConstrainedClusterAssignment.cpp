/*
 * Groups the score rows by chunk, solves one matching per chunk and writes the columns back in the
 * original row order. Chunks do not affect each other, so a cluster can be used again in another
 * chunk.
 */
#include "Rivulet/diarization/offline/clustering/ConstrainedClusterAssignment.hpp"

#include <map>
#include <stdexcept>

#include "Rivulet/diarization/HungarianAssignment.hpp"

namespace rivulet::ConstrainedClusterAssignment {

std::vector<std::int64_t> assign(const std::vector<std::vector<double>>& scores,
                                 const std::vector<std::int64_t>& chunkIndices) {
  if (scores.size() != chunkIndices.size())
    throw std::invalid_argument("constrained assignment needs one chunk index per score row");
  // Rows left without a column keep this -2. With 3 rows and 2 clusters in a chunk, one row stays
  // at -2.
  std::vector<std::int64_t> result(scores.size(), -2);
  std::map<std::int64_t, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < chunkIndices.size(); ++i) groups[chunkIndices[i]].push_back(i);
  for (const auto& [chunk, members] : groups) {
    std::vector<std::vector<double>> matrix;
    matrix.reserve(members.size());
    // Matrix row r stands for members[r], which is how the columns find their way back below.
    for (const auto i : members) matrix.push_back(scores[i]);
    const auto columns = HungarianAssignment::maxScoreAssignment(matrix);
    for (std::size_t r = 0; r < members.size(); ++r)
      if (r < columns.size() && columns[r] >= 0) result[members[r]] = columns[r];
  }
  return result;
}

}  // namespace rivulet::ConstrainedClusterAssignment
