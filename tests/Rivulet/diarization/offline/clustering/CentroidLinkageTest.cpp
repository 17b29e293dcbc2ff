/*
 * Checks centroid_linkage_compute in three ways: hand-worked merge trees, the status returned for
 * unusual arguments, and agreement with a slow reference on scattered points. Each merge is a row
 * of four doubles: the two merged labels with the lower first, their distance, and the size of the
 * new cluster. Points carry labels 0 to n - 1 and merge m creates label n + m, which later rows
 * may refer to. The first and last tests get their rows through link, which also expects status 0.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "Rivulet/diarization/offline/clustering/CentroidLinkage.hpp"

namespace rivulet {
namespace {

using Rows = std::vector<std::array<double, 4>>;

// Needs n of at least 1, because n - 1 is unsigned and would wrap at 0. The fill of -7.0 is
// neither a label, a distance nor a size, so an entry left unwritten shows up in the comparison.
Rows link(const std::vector<double>& points, std::size_t n, std::size_t dim) {
  std::vector<double> out(4 * (n - 1), -7.0);
  EXPECT_EQ(centroid_linkage_compute(points.data(), n, dim, out.data(), out.size()), 0);
  Rows rows;
  for (std::size_t i = 0; i + 1 < n; ++i)
    rows.push_back({out[4 * i], out[4 * i + 1], out[4 * i + 2], out[4 * i + 3]});
  return rows;
}

void expectRows(const Rows& actual, const Rows& expected) {
  // A fatal assertion returns from this helper only, which is enough to keep the loop from
  // indexing past the shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i)
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(actual[i][k], expected[i][k], 1e-12) << "row " << i << " column " << k;
}

TEST(CentroidLinkage, MergeTreesOfSmallPointSets) {
  struct Case {
    const char* name;
    std::vector<double> points;
    std::size_t n, dim;
    Rows expected;
  };
  // The pair (0, 0) and (0, 1) has its centroid at (0, 0.5), which is 10 across and 0.5 up from
  // (10, 0).
  const double toMiddle = std::sqrt(100.0 + 0.25);
  const std::vector<Case> cases = {
      {"pair", {0, 0, 3, 4}, 2, 2, {{0, 1, 5, 2}}},
      {"far third point joins the pair's centroid",
       {0, 0, 0, 1, 10, 0},
       3,
       2,
       {{0, 1, 1, 2}, {2, 3, toMiddle, 3}}},
      // The centroid of the first pair is closer to the third point than the pair was apart.
      {"inversion keeps merge order", {0, 0, 1, 0, 0.5, 0.9}, 3, 2, {{0, 1, 1, 2}, {2, 3, 0.9, 3}}},
      {"points on a line", {0, 1, 5, 6, 20}, 5, 1, {{0, 1, 1, 2}, {2, 3, 1, 2}, {5, 6, 5, 4}, {4, 7, 17, 5}}},
      {"identical points merge at zero", {1, 1, 1, 1}, 2, 2, {{0, 1, 0, 2}}},
  };
  // The points on a line show the labels at work: 0 and 1 form node 5 at 0.5, 5 and 6 form node 6
  // at 5.5, those two merge at distance 5 into node 7 at 3, and the point at 20 joins last at 17.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRows(link(c.points, c.n, c.dim), c.expected);
  }
}

TEST(CentroidLinkage, RefusesBadArgumentsWithStatusAndLeavesOutputUntouched) {
  const std::vector<double> points = {0, 0, 1, 1, 2, 2};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> withNan = {0, 0, nan, 1, 2, 2};
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> withInf = {0, 0, inf, 1, inf, 2};  // inf - inf is NaN
  // Three points need 4 * 2 = 8 values, so capacity 7 is one short. The buffer is shared by all
  // cases and never refilled, so a stray write also fails every later case.
  std::vector<double> out(8, -7.0);
  struct Case {
    const char* name;
    const double* points;
    std::size_t n, dim;
    double* output;
    std::size_t capacity;
    std::int32_t status;
  };
  // The two oversized cases pass a pointer to just six doubles, so the size limits have to be
  // checked before any point is read. Some rows expect status 0: with no points or a single one
  // there is nothing to merge, and the output must still stay untouched.
  const std::vector<Case> cases = {
      {"null output even with n = 0", points.data(), 0, 2, nullptr, 8, 1},
      {"null points", nullptr, 3, 2, out.data(), 8, 1},
      {"n = 0 with dim = 0", points.data(), 0, 0, out.data(), 8, 0},
      {"dim = 0", points.data(), 3, 0, out.data(), 8, 1},
      {"n too large", points.data(), std::size_t{1} << 31, 2, out.data(), 8, 2},
      {"dim too large", points.data(), 3, std::size_t{1} << 31, out.data(), 8, 2},
      {"capacity 4n - 5", points.data(), 3, 2, out.data(), 7, 3},
      {"single point", points.data(), 1, 2, out.data(), 0, 0},
      {"NaN coordinate", withNan.data(), 3, 2, out.data(), 8, 5},
      {"two infinite coordinates", withInf.data(), 3, 2, out.data(), 8, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(centroid_linkage_compute(c.points, c.n, c.dim, c.output, c.capacity), c.status);
    for (const double value : out) EXPECT_EQ(value, -7.0);
  }
}

TEST(CentroidLinkage, AgreesWithExhaustiveCentroidMergingOnScatteredPoints) {
  // Naive reference: merge the closest pair of current centroids (ties to the lower labels).
  std::vector<double> points;
  const std::size_t n = 40, dim = 3;
  std::uint64_t state = 12345;
  for (std::size_t i = 0; i < n * dim; ++i) {
    // Unsigned arithmetic wraps modulo 2^64, so the sequence is the same on every platform. The
    // shift by 11 keeps the top 53 bits, which a double holds exactly, and the division maps them
    // into [0, 1).
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    points.push_back(static_cast<double>(state >> 11) / static_cast<double>(1ULL << 53));
  }
  const Rows rows = link(points, n, dim);
  // The index in these three lists is the node label: 40 points first, then merge m appended at 40
  // + m. Merged nodes are only marked inactive, since erasing them would shift the labels.
  std::vector<std::vector<double>> centroid;
  std::vector<double> size;
  std::vector<bool> active;
  for (std::size_t i = 0; i < n; ++i) {
    centroid.emplace_back(points.begin() + i * dim, points.begin() + (i + 1) * dim);
    size.push_back(1);
    active.push_back(true);
  }
  for (std::size_t m = 0; m + 1 < n; ++m) {
    double best = std::numeric_limits<double>::infinity();
    std::size_t a = 0, b = 0;
    for (std::size_t i = 0; i < centroid.size(); ++i)
      for (std::size_t j = i + 1; j < centroid.size(); ++j) {
        if (!active[i] || !active[j]) continue;
        double d = 0;
        for (std::size_t k = 0; k < dim; ++k)
          d += (centroid[i][k] - centroid[j][k]) * (centroid[i][k] - centroid[j][k]);
        // Strict comparison keeps the first pair found among equals, and j > i makes a the lower
        // label, as in column 0. Squared distances order pairs the same way, so the root is taken
        // only for the comparison with column 2.
        if (d < best) {
          best = d;
          a = i;
          b = j;
        }
      }
    EXPECT_EQ(rows[m][0], static_cast<double>(a)) << "merge " << m;
    EXPECT_EQ(rows[m][1], static_cast<double>(b)) << "merge " << m;
    EXPECT_NEAR(rows[m][2], std::sqrt(best), 1e-9);
    // The mean is weighted by cluster size, so the result is the centroid of all points beneath
    // it: sizes 2 and 1 give (2a + b) / 3.
    std::vector<double> merged(dim);
    for (std::size_t k = 0; k < dim; ++k)
      merged[k] = (centroid[a][k] * size[a] + centroid[b][k] * size[b]) / (size[a] + size[b]);
    centroid.push_back(merged);
    size.push_back(size[a] + size[b]);
    active.push_back(true);
    active[a] = active[b] = false;
    EXPECT_EQ(rows[m][3], size.back());
  }
}

}  // namespace
}  // namespace rivulet
