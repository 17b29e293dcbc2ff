// Agglomerative clustering with centroid linkage on n points in Euclidean space, behind one
// exported C function. It writes the merge tree as (n - 1) rows of
// [smaller label, larger label, distance, size]: leaves are 0 .. n - 1 and merge i creates
// node n + i. Rows are in merge order; with centroid linkage a later row may carry a smaller
// distance. Candidates are kept per node (the closest active node with a smaller label) in an
// indexed minimum heap and refreshed lazily, so no n x n matrix is built. Pure and
// re-entrant; the points are only read and the output is written only on success.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Status codes, tested in this order: 1 null pointer; 0 for n = 0; 1 for dim = 0;
// 2 for n or dim >= 2^31 (or a node count or centroid store beyond 32 bits); 3 when
// capacity < 4n - 4; 0 for n = 1; 0 on success; 4 memory exhausted; 5 a NaN distance (from
// NaN or infinite coordinates); 255 any other failure.
std::int32_t centroid_linkage_compute(const double* points, std::size_t n, std::size_t dim, double* linkage,
                                      std::size_t capacity);

}  // extern "C"
