/*
 * Checks the assignment solver against exhaustive search and against small cases worked out by
 * hand. Integer costs go through solve, which minimizes over a square matrix stored row by row;
 * real scores go through maxScoreAssignment, which maximizes and also takes rectangular input.
 * Both return one column per row, with -1 for a row left without one. Random tests compare totals
 * and not assignments, since ties allow several optimal answers, while the tables pin which answer
 * a tie must give.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/diarization/HungarianAssignment.hpp"

namespace rivulet {
namespace {

using Assignment = std::vector<std::int64_t>;

std::int64_t total(const std::vector<std::int64_t>& costs, const Assignment& assignment) {
  const auto n = static_cast<std::int64_t>(assignment.size());
  std::int64_t sum = 0;
  for (std::int64_t r = 0; r < n; ++r) sum += costs[r * n + assignment[r]];
  return sum;
}

// Tries all n! column orders, at most 5040 for n = 7. The search has to start from the ascending
// order, because next_permutation returns false once it wraps past the last one, and a later start
// would skip orders.
std::int64_t bruteForceMinimum(const std::vector<std::int64_t>& costs, std::int64_t n) {
  Assignment permutation(n);
  std::iota(permutation.begin(), permutation.end(), 0);
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  do {
    best = std::min(best, total(costs, permutation));
  } while (std::next_permutation(permutation.begin(), permutation.end()));
  return best;
}

// Takes its argument by value, so sorting leaves the caller's assignment in row order.
bool isPermutation(Assignment assignment) {
  std::sort(assignment.begin(), assignment.end());
  for (std::size_t i = 0; i < assignment.size(); ++i) {
    if (assignment[i] != static_cast<std::int64_t>(i)) return false;
  }
  return true;
}

TEST(HungarianAssignmentTest, MatchesBruteForceOnRandomSquaresUpToSeven) {
  // The fixed seed makes a failing n and trial reproducible.
  std::mt19937 random(17);
  for (std::int64_t n = 1; n <= 7; ++n) {
    for (int trial = 0; trial < 40; ++trial) {
      // Narrow ranges give many ties; wide ones and negative costs exercise the potentials.
      const int range = trial % 2 == 0 ? 4 : 1000;
      std::uniform_int_distribution<std::int64_t> cost(trial % 3 == 0 ? -range : 0, range);
      std::vector<std::int64_t> costs(n * n);
      for (auto& c : costs) c = cost(random);
      const Assignment assignment = HungarianAssignment::solve(costs, n);
      ASSERT_EQ(assignment.size(), static_cast<std::size_t>(n));
      // These two checks must stop the test on failure: total uses each column as an index, so a
      // wrong size or column could read outside costs.
      ASSERT_TRUE(isPermutation(assignment)) << "n=" << n << " trial " << trial;
      EXPECT_EQ(total(costs, assignment), bruteForceMinimum(costs, n)) << "n=" << n << " trial " << trial;
    }
  }
}

TEST(HungarianAssignmentTest, SmallSquaresAndTies) {
  struct Case {
    std::vector<std::int64_t> costs;
    std::int64_t n;
    Assignment expected;
  };
  // In the fourth-last kind of case, a full 3 x 3 square, columns {1, 0, 2} cost 1 + 2 + 2 = 5,
  // while the identity costs 4 + 0 + 2 = 6.
  const std::vector<Case> cases = {
      {{}, 0, {}},
      {{42}, 1, {0}},
      {{1, 2, 2, 1}, 2, {0, 1}},
      {{2, 1, 1, 2}, 2, {1, 0}},
      {{0, 0, 0, 0}, 2, {0, 1}},                    // all equal: the identity
      {{5, 5, 5, 5, 5, 5, 5, 5, 5}, 3, {0, 1, 2}},  // all equal: the identity
      {{4, 1, 3, 2, 0, 5, 3, 2, 2}, 3, {1, 0, 2}},
      // Row 0 ties between columns 0 and 1; row 2 needs column 1, so row 0 takes 0.
      {{1, 1, 9, 9, 9, 0, 9, 0, 9}, 3, {0, 2, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(HungarianAssignment::solve(c.costs, c.n), c.expected) << "n=" << c.n;
}

TEST(HungarianAssignmentTest, MaxScoreHandlesRectangularAndNonFiniteScores) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<std::vector<double>> scores;
    Assignment expected;
  };
  // A row without a column gets -1: with three rows and one column only the 0.9 row is matched,
  // and two rows of no columns give {-1, -1}.
  const std::vector<Case> cases = {
      {{}, {}},
      {{{}, {}}, {-1, -1}},
      {{{0.9, 0.1}, {0.8, 0.7}}, {0, 1}},
      {{{0.5}, {0.9}, {0.1}}, {-1, 0, -1}},  // more rows than columns
      {{{0.2, 0.9, 0.5}}, {1}},              // more columns than rows
      {{{nan, 0.5}, {0.4, -inf}}, {1, 0}},   // non-finite ranks below every finite score
      {{{inf, nan}, {nan, -inf}}, {0, 1}},   // nothing finite: all equal, the identity
      // 0.8 + 0.8 beats 0.9 + 0.0 although 0.9 is the single best score.
      {{{0.9, 0.8}, {0.8, 0.0}}, {1, 0}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(HungarianAssignment::maxScoreAssignment(cases[i].scores), cases[i].expected) << "case " << i;
}

TEST(HungarianAssignmentTest, RectangularMaxScoreMatchesBruteForce) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> score(-1.0, 1.0);
  for (int rows = 1; rows <= 5; ++rows) {
    for (int cols = 1; cols <= 5; ++cols) {
      std::vector<std::vector<double>> scores(rows, std::vector<double>(cols));
      // Rounding puts scores on a grid of 0.001, so two different totals are far further apart
      // than the 1e-9 tolerance and a worse assignment cannot pass.
      for (auto& row : scores)
        for (auto& s : row) s = std::round(score(random) * 1000) / 1000;
      const Assignment got = HungarianAssignment::maxScoreAssignment(scores);
      // Best total over every injective choice of columns for min(rows, cols) rows.
      const int n = std::max(rows, cols);
      // Permuting max(rows, cols) columns pads the matrix to a square. A row that lands on a
      // column at or beyond cols counts as unmatched and adds nothing; with 3 rows and 1 column,
      // two rows do so in each order.
      Assignment permutation(n);
      std::iota(permutation.begin(), permutation.end(), 0);
      // Lies below any reachable sum, which is at least -5, so the first order always replaces it.
      double best = -1e18;
      do {
        double sum = 0;
        for (int r = 0; r < rows; ++r)
          if (permutation[r] < cols) sum += scores[r][permutation[r]];
        best = std::max(best, sum);
      } while (std::next_permutation(permutation.begin(), permutation.end()));
      double sum = 0;
      int unmatched = 0;
      for (int r = 0; r < rows; ++r) {
        if (got[r] < 0) {
          ++unmatched;
        } else {
          sum += scores[r][got[r]];
        }
      }
      EXPECT_NEAR(sum, best, 1e-9) << rows << "x" << cols;
      // A row may stay unmatched only when columns run out, even if its best score is negative.
      EXPECT_EQ(unmatched, std::max(0, rows - cols)) << rows << "x" << cols;
    }
  }
}

TEST(HungarianAssignmentTest, RefusesInputOutsideItsLimits) {
  const std::vector<std::int64_t> three = {1, 2, 3};
  EXPECT_THROW(HungarianAssignment::solve(three, -1), DiarizerError);
  EXPECT_THROW(HungarianAssignment::solve(three, 2), DiarizerError);  // fewer than 2 x 2 entries
  // 2^62 fits in 64 bits and is still refused, so the accepted cost range is narrower than the
  // integer type.
  const std::vector<std::int64_t> huge = {std::int64_t{1} << 62};
  EXPECT_THROW(HungarianAssignment::solve(huge, 1), DiarizerError);
  EXPECT_THROW(HungarianAssignment::maxScoreAssignment({{1.0, 2.0}, {3.0}}), DiarizerError);
  // Both scores are finite here; it is their size that must be refused, unlike NaN or infinity,
  // which are ranked.
  EXPECT_THROW(HungarianAssignment::maxScoreAssignment({{1e300, -1e300}}), DiarizerError);
}

}  // namespace
}  // namespace rivulet
