#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Rivulet/diarization/offline/clustering/AHCClustering.hpp"

namespace rivulet {
namespace {

using Ids = std::vector<std::int64_t>;
using Rows = std::vector<std::vector<double>>;

TEST(AHCClustering, CutsTheTreeAtTheThreshold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Rows rows;
    double threshold;
    Ids expected;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0.6, {}},
      {"single", {{1, 2}}, 0.6, {0}},
      {"rows of length zero", {{}, {}, {}}, 0.6, {0, 0, 0}},
      {"identical", {{1, 0}, {2, 0}}, 0.6, {0, 0}},
      {"orthogonal apart at 0.6", {{1, 0}, {0, 1}}, 0.6, {0, 1}},
      {"orthogonal joined at 1.5", {{1, 0}, {0, 1}}, 1.5, {0, 0}},
      {"threshold above 2 acts as 2", {{1, 0}, {-1, 0}, {0, 1}}, 3, {0, 0, 0}},
      {"negative threshold acts as 0", {{1, 0}, {0.9, 0.1}, {2, 0}}, -1, {0, 1, 0}},
      {"NaN threshold acts as 0", {{1, 0}, {0, 1}, {3, 0}}, nan, {0, 1, 0}},
      // Two groups of near-parallel vectors; ids follow first appearance.
      {"two speakers interleaved", {{0, 1}, {1, 0}, {0.05, 1}, {1, 0.05}, {0.02, 1}}, 0.6, {0, 1, 0, 1, 0}},
      {"NaN row falls back to own clusters", {{1, 0}, {nan, 0}, {1, 0}}, 0.6, {0, 1, 2}},
      {"ragged rows fall back to own clusters", {{1, 0}, {1}, {1, 0}}, 0.6, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AHCClustering().cluster(c.rows, c.threshold), c.expected);
  }
}

TEST(AHCClustering, ZeroVectorSitsAtUnitDistanceFromEveryUnitVector) {
  // Height from a zero vector to a unit vector is 1: joined at 1.0, apart just below it.
  const Rows rows = {{0, 0}, {3, 0}};
  EXPECT_EQ(AHCClustering().cluster(rows, 1.0), (Ids{0, 0}));
  EXPECT_EQ(AHCClustering().cluster(rows, 0.999), (Ids{0, 1}));
}

TEST(AHCClustering, TopDownCutKeepsInversionsTogether) {
  // Merge 0: leaves 0 and 1 at 1.0; merge 1: leaf 2 with node 3 at 0.9 (an inversion).
  // At 0.95 the root (0.9) is below the threshold, so all three are one cluster even though
  // the pair inside was merged above it.
  const std::vector<double> linkage = {0, 1, 1.0, 2, 2, 3, 0.9, 3};
  EXPECT_EQ(AHCClustering::assignmentsFromDendrogram(linkage, 3, 0.95), (Ids{0, 0, 0}));
  EXPECT_EQ(AHCClustering::assignmentsFromDendrogram(linkage, 3, 0.5), (Ids{1, 0, 2}));
  EXPECT_EQ(AHCClustering::remapClusterIds({7, 3, 7, 9, 3}), (Ids{0, 1, 0, 2, 1}));
}

TEST(AHCClustering, MalformedLinkageNeverReadsOutsideTheTree) {
  // Children that are not node labels of this tree are ignored; unreached leaves get new ids.
  const std::vector<double> linkage = {99, -4, 0.1, 2, std::numeric_limits<double>::infinity(), 1, 5.0, 3};
  const auto ids = AHCClustering::assignmentsFromDendrogram(linkage, 3, 0.5);
  ASSERT_EQ(ids.size(), 3u);
  for (const auto id : ids) EXPECT_GE(id, 0);
}

}  // namespace
}  // namespace rivulet
