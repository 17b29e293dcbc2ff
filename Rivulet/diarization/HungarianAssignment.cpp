/*
 * Solves the assignment problem in whole numbers, adding one row at a time along a cheapest
 * augmenting path. maxScoreAssignment turns floating-point scores into a padded square of integer
 * costs, calls solve, and strips the padding from the answer. Integer costs keep the comparisons
 * of potentials exact, and the range checks run before any arithmetic that could overflow.
 */
#include "Rivulet/diarization/HungarianAssignment.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "Rivulet/diarization/DiarizerError.hpp"

namespace rivulet::HungarianAssignment {
namespace {

constexpr std::int64_t kInfinity = (std::int64_t{1} << 61) - 1;

void checkSquare(std::span<const std::int64_t> costSquare, std::int64_t n) {
  if (n < 0) throw DiarizerError::processingFailed("assignment size " + std::to_string(n) + " is negative");
  // Dividing avoids computing n * n before it is known to fit: for n = 3, 8 entries give 8 / 3 = 2
  // and are refused, 9 give 3 and pass. The 2^31 cap keeps the later n * n within 64 bits.
  if (n > 0 && (n > (std::int64_t{1} << 31) || static_cast<std::int64_t>(costSquare.size()) / n < n))
    throw DiarizerError::processingFailed("assignment costs hold " + std::to_string(costSquare.size()) +
                                          " entries, fewer than " + std::to_string(n) + " x " +
                                          std::to_string(n));
  for (std::int64_t i = 0; i < n * n; ++i) {
    // Both bounds are compared directly because the absolute value of the smallest 64-bit integer
    // would overflow.
    if (costSquare[i] > kMaxCost || costSquare[i] < -kMaxCost)
      throw DiarizerError::processingFailed("assignment cost " + std::to_string(costSquare[i]) +
                                            " is out of range");
  }
}

}  // namespace

std::vector<std::int64_t> solve(std::span<const std::int64_t> costSquare, std::int64_t n) {
  checkSquare(costSquare, n);
  if (n == 0) return {};
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  // Rows and columns count from 1 here; column 0 is the virtual start of every search.
  std::vector<std::int64_t> u(size, 0), v(size, 0), p(size, 0), way(size, 0), minv(size);
  std::vector<char> used(size);
  for (std::int64_t i = 1; i <= n; ++i) {
    p[0] = i;
    std::int64_t j0 = 0;
    // Only minv and used restart for a new row; u, v and p carry the solution so far. Stale
    // entries in `way` do no harm, because a column's first visit finds kInfinity in minv and
    // overwrites its entry.
    std::fill(minv.begin(), minv.end(), kInfinity);
    std::fill(used.begin(), used.end(), 0);
    do {
      used[j0] = 1;
      const std::int64_t i0 = p[j0];
      std::int64_t delta = kInfinity;
      std::int64_t j1 = 0;
      const std::int64_t* row = costSquare.data() + (i0 - 1) * n;
      for (std::int64_t j = 1; j <= n; ++j) {
        if (used[j]) continue;
        // The reduced cost: what this edge costs beyond the potentials of its row and column.
        const std::int64_t cur = row[j - 1] - u[i0] - v[j];
        if (cur < minv[j]) {
          minv[j] = cur;
          way[j] = j0;
        }
        if (minv[j] < delta) {
          delta = minv[j];
          j1 = j;
        }
      }
      // Shifting visited rows up and visited columns down by delta keeps matched edges at reduced
      // cost zero and makes the edge to j1 zero as well.
      for (std::int64_t j = 0; j <= n; ++j) {
        if (used[j]) {
          u[p[j]] += delta;
          v[j] -= delta;
        } else {
          minv[j] -= delta;
        }
      }
      j0 = j1;
    } while (p[j0] != 0);
    // Walks back to column 0, moving each row on the path one column along. With rows {1, 2} and
    // {1, 5}, row 2 wants column 1, so row 1 moves to column 2, for a total of 3 instead of 6.
    do {
      const std::int64_t j1 = way[j0];
      p[j0] = p[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  std::vector<std::int64_t> assignment(static_cast<std::size_t>(n), -1);
  for (std::int64_t j = 1; j <= n; ++j) {
    if (p[j] != 0) assignment[p[j] - 1] = j - 1;
  }
  return assignment;
}

std::vector<std::int64_t> maxScoreAssignment(const std::vector<std::vector<double>>& scores) {
  const std::size_t rows = scores.size();
  if (rows == 0) return {};
  const std::size_t cols = scores.front().size();
  if (cols == 0) return std::vector<std::int64_t>(rows, -1);
  double top = -std::numeric_limits<double>::infinity();
  double bottom = std::numeric_limits<double>::infinity();
  for (const auto& row : scores) {
    if (row.size() != cols)
      throw DiarizerError::processingFailed("score rows differ in length (" + std::to_string(row.size()) +
                                            " and " + std::to_string(cols) + ")");
    for (double score : row) {
      if (!std::isfinite(score)) continue;
      top = std::max(top, score);
      bottom = std::min(bottom, score);
    }
  }
  if (!std::isfinite(top)) top = 0;
  // One below the lowest finite score, so non-finite entries cost more than real ones. Scores 0.9,
  // 0.4 and NaN become costs 0, 500000 and 1500000.
  const double fill = std::isfinite(bottom) ? bottom - 1.0 : -1.0;
  // Must precede the casts below, which are undefined for values outside 64 bits. The negated test
  // also refuses a span that overflowed to infinity.
  if (!((top - fill) * 1e6 < static_cast<double>(kMaxCost)))
    throw DiarizerError::processingFailed("scores span too wide a range to compare");
  const std::size_t n = std::max(rows, cols);
  // Padding cells cost 0 throughout their row or column, so they add the same amount to any
  // assignment and do not sway the choice.
  std::vector<std::int64_t> costs(n * n, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      const double x = std::isfinite(scores[r][c]) ? scores[r][c] : fill;
      costs[r * n + c] = static_cast<std::int64_t>(std::round((top - x) * 1e6));
    }
  }
  const std::vector<std::int64_t> assignment = solve(costs, static_cast<std::int64_t>(n));
  std::vector<std::int64_t> result(rows, -1);
  for (std::size_t r = 0; r < rows; ++r) {
    // With 3 rows and 2 columns, the row given padding column 2 stays at -1.
    if (assignment[r] < static_cast<std::int64_t>(cols)) result[r] = assignment[r];
  }
  return result;
}

}  // namespace rivulet::HungarianAssignment
