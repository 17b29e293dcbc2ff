// Optimal one-to-one assignment of rows to columns (the Hungarian method with potentials,
// shortest augmenting paths, O(n^3)). Used by the error rate to map hypothesis speakers
// to reference speakers and by constrained clustering to map items to clusters. Pure
// functions; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rivulet::HungarianAssignment {

// Costs larger than this in magnitude are refused: sums of costs and potentials must stay
// far below the solver's infinity (2^61 - 1).
inline constexpr std::int64_t kMaxCost = std::int64_t{1} << 52;

// The column of each row (entry r is row r's column) minimising the total cost of the
// row-major n x n square `costSquare`. Ties go to the lower column index; with all costs
// equal the result is the identity. n = 0 gives an empty list. Throws
// DiarizerError(processingFailed) for a negative n, a square shorter than n * n or a cost
// beyond kMaxCost.
std::vector<std::int64_t> solve(std::span<const std::int64_t> costSquare, std::int64_t n);

// For a rows x cols matrix of scores, the column that maximises the total for each row, or
// -1 for a row left without a real column (more rows than columns). Scores are compared in
// whole millionths and a non-finite score ranks below every finite one. Throws
// DiarizerError(processingFailed) when rows differ in length or the finite scores span
// too wide a range to be scaled to millionths.
std::vector<std::int64_t> maxScoreAssignment(const std::vector<std::vector<double>>& scores);

}  // namespace rivulet::HungarianAssignment
