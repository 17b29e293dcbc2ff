/*
 * Pins down the pieces that group embeddings under a known or bounded number of speakers: the
 * seeded generator, k-means itself, the resolving of speaker counts, and the assignment that keeps
 * speakers of one chunk apart. The k-means tests compare which rows share a label, except in
 * degenerate cases where the numbering itself is fixed. The count and assignment tests run through
 * tables whose expected values follow from the inputs in the same row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "Rivulet/diarization/offline/clustering/ConstrainedClusterAssignment.hpp"
#include "Rivulet/diarization/offline/clustering/KMeansClustering.hpp"
#include "Rivulet/diarization/offline/clustering/SpeakerCountConstraints.hpp"

namespace rivulet {
namespace {

using Ids = std::vector<std::int64_t>;
using Rows = std::vector<std::vector<double>>;

// Each draw returns the whole new state, state * multiplier + increment modulo 2^64. From seed 0
// the first draw is thus the bare increment, and the second is that value put through the same
// step.
TEST(KMeansClustering, SeededGeneratorFollowsItsRecurrence) {
  KMeansClustering::SeededRNG rng(0);
  EXPECT_EQ(rng.next(), 1442695040888963407ULL);
  EXPECT_EQ(rng.next(), 1442695040888963407ULL * 6364136223846793005ULL + 1442695040888963407ULL);
  KMeansClustering::SeededRNG bounded(42);
  // Bound 1 leaves 0 as the only legal result. One generator serves all five bounds, so 250
  // successive draws are checked.
  for (std::uint64_t bound : {1ULL, 2ULL, 3ULL, 7ULL, 1000ULL})
    for (int i = 0; i < 50; ++i) EXPECT_LT(bounded.next(bound), bound);
}

TEST(KMeansClustering, SeparatesDirectionsReproducibly) {
  // Even rows point along the first axis and odd rows along the second. The last row is about
  // twice as long as the others, so length must not outweigh direction.
  const Rows rows = {{1, 0.1}, {0.1, 1}, {1, 0}, {0, 1}, {0.9, 0.05}, {0.05, 2}};
  const auto first = KMeansClustering::clusterWithCentroids(rows, 2, 100, 3);
  ASSERT_EQ(first.clusters.size(), rows.size());
  EXPECT_EQ(first.clusters[0], first.clusters[2]);
  EXPECT_EQ(first.clusters[0], first.clusters[4]);
  EXPECT_EQ(first.clusters[1], first.clusters[3]);
  EXPECT_EQ(first.clusters[1], first.clusters[5]);
  EXPECT_NE(first.clusters[0], first.clusters[1]);
  const auto again = KMeansClustering::clusterWithCentroids(rows, 2, 100, 3);
  EXPECT_EQ(again.clusters, first.clusters);
  EXPECT_EQ(again.centroids, first.centroids);
  // Leaving out the seed must behave exactly like seed 0, not like a random start.
  const auto unseeded = KMeansClustering::clusterWithCentroids(rows, 2, 100, std::nullopt);
  const auto seedZero = KMeansClustering::clusterWithCentroids(rows, 2, 100, 0);
  EXPECT_EQ(unseeded.clusters, seedZero.clusters);
  EXPECT_EQ(unseeded.centroids, seedZero.centroids);
}

TEST(KMeansClustering, DegenerateInputs) {
  const Rows rows = {{3, 0}, {0, 4}, {1, 1}};
  // As many clusters as rows needs no iteration: each row is its own cluster and its own centroid.
  const auto identity = KMeansClustering::clusterWithCentroids(rows, 3, 100, 0);
  EXPECT_EQ(identity.clusters, (Ids{0, 1, 2}));
  EXPECT_EQ(identity.centroids, rows);  // raw, not normalised
  EXPECT_EQ(KMeansClustering::clusterWithCentroids({}, 2, 100, 0).clusters, Ids{});
  EXPECT_EQ(KMeansClustering::clusterWithCentroids({{}, {}}, 2, 100, 0).clusters, (Ids{0, 0}));
  // A request for zero clusters puts every row in cluster 0 rather than failing, whereas rows of
  // unequal length throw.
  EXPECT_EQ(KMeansClustering::clusterWithCentroids(rows, 0, 100, 0).clusters, (Ids{0, 0, 0}));
  EXPECT_TRUE(KMeansClustering::clusterWithCentroids(rows, 2, 0, 0).centroids.size() == 2);
  EXPECT_THROW(KMeansClustering::clusterWithCentroids({{1, 0}, {1}}, 1, 10, 0), std::invalid_argument);
}

TEST(KMeansClustering, EmptyClusterIsReseededNotDropped) {
  // Four identical rows and one apart: whatever the start, every centroid index stays usable.
  const Rows rows = {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {0, 1}};
  // Five rows hold only two distinct directions, so three centroids cannot all attract different
  // rows. Ten seeds vary the start; the test asks for three centroids of full length and labels
  // below 3, not for three used labels.
  for (std::uint64_t seed = 0; seed < 10; ++seed) {
    const auto result = KMeansClustering::clusterWithCentroids(rows, 3, 20, seed);
    ASSERT_EQ(result.centroids.size(), 3u);
    for (const auto& centroid : result.centroids) EXPECT_EQ(centroid.size(), 2u);
    for (const auto c : result.clusters) EXPECT_LT(c, 3);
  }
}

TEST(SpeakerCountConstraints, ResolvesBoundsForTheEmbeddingsAtHand) {
  struct Case {
    const char* name;
    std::int64_t n;
    std::optional<std::int64_t> num, min, max;
    std::optional<std::int64_t> expectedNum;
    std::int64_t expectedMin, expectedMax;
  };
  // Missing bounds default to 1 and to the number of embeddings, and no count exceeds the
  // embeddings or drops below 1: 8 speakers for 3 embeddings becomes 3. When both bounds meet, as
  // when 4 is lowered to 2, the value also becomes the exact count.
  const std::vector<Case> cases = {
      {"exact count wins", 5, 3, 1, 5, 3, 3, 3},
      {"minimum above maximum is lowered", 5, std::nullopt, 4, 2, 2, 2, 2},
      {"nothing given", 5, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1, 5},
      {"no embeddings", 0, std::nullopt, std::nullopt, std::nullopt, 1, 1, 1},
      {"exact count above the embeddings", 3, 8, std::nullopt, std::nullopt, 3, 3, 3},
      {"bounds kept", 6, std::nullopt, 2, 4, std::nullopt, 2, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto resolved = SpeakerCountConstraints::resolve(c.n, c.num, c.min, c.max);
    EXPECT_EQ(resolved.numSpeakers, c.expectedNum);
    EXPECT_EQ(resolved.minSpeakers, c.expectedMin);
    EXPECT_EQ(resolved.maxSpeakers, c.expectedMax);
  }
}

TEST(ConstrainedClusterAssignment, SpeakersOfOneChunkGetDistinctClusters) {
  struct Case {
    const char* name;
    Rows scores;
    Ids chunks;
    Ids expected;
  };
  // Within a chunk the best total wins, not each row's favourite: 0.8 + 0.95 beats 0.9 + 0.1, so
  // the first row yields cluster 0. When speakers outnumber clusters, the one left over gets -2.
  const std::vector<Case> cases = {
      {"both prefer cluster 0", {{0.9, 0.8}, {0.95, 0.1}}, {0, 0}, {1, 0}},
      {"different chunks may share", {{0.9, 0.1}, {0.95, 0.1}}, {0, 1}, {0, 0}},
      {"three speakers, two clusters", {{0.9, 0.1}, {0.2, 0.8}, {0.5, 0.5}}, {4, 4, 4}, {0, 1, -2}},
      {"groups by chunk, not by position", {{0.9, 0.1}, {0.9, 0.2}, {0.8, 0.1}}, {0, 1, 0}, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConstrainedClusterAssignment::assign(c.scores, c.chunks), c.expected);
  }
  // Scores and chunk ids must come in equal numbers; one row with no id throws.
  EXPECT_THROW(ConstrainedClusterAssignment::assign({{1.0}}, {}), std::invalid_argument);
}

}  // namespace
}  // namespace rivulet
