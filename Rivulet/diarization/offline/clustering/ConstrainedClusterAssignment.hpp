// Assigns the embeddings of each chunk to distinct clusters by maximum-score matching, so two
// speakers found in one chunk never become one speaker. Pure.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet::ConstrainedClusterAssignment {

// One row of cluster scores per embedding and the chunk of each. The cluster of each
// embedding, or -2 where its chunk had more embeddings than there are clusters. Throws
// std::invalid_argument when the two lists differ in length.
std::vector<std::int64_t> assign(const std::vector<std::vector<double>>& scores,
                                 const std::vector<std::int64_t>& chunkIndices);

}  // namespace rivulet::ConstrainedClusterAssignment
