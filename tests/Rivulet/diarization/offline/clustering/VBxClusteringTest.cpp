/*
 * Exercises the refinement of a warm-start labelling over rho vectors, and the reclustering that
 * follows when the number of speakers found breaks the given bounds. The warm start fixes how many
 * columns gamma has, while refinement may leave some of them unused, so numClusters and
 * assignedClusterCount can differ. Most tests share ten rows that alternate between two speakers,
 * which makes 0, 1, 0, 1 the right answer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Rivulet/diarization/offline/clustering/VBxClustering.hpp"

namespace rivulet {
namespace {

using Ids = std::vector<std::int64_t>;
using Rows = std::vector<std::vector<double>>;

// Two speakers far apart in a 4-dimensional rho space, five embeddings each, with a little
// spread so that no two rows are equal.
Rows twoSpeakers() {
  // The first coordinate separates the speakers: even rows run from 6.0 to 6.8 and odd rows from
  // -5.9 to -5.1. The other coordinates stay small and serve only as spread.
  Rows rows;
  for (int i = 0; i < 10; ++i) {
    const double sign = i % 2 == 0 ? 1.0 : -1.0;
    rows.push_back({sign * 6.0 + 0.1 * i, 0.2 * (i % 3), -0.1 * (i % 4), 0.05 * i});
  }
  return rows;
}

VBxClustering makeVBx(int maxIterations = 20) {
  OfflineDiarizerConfig config;
  config.vbx.maxIterations = maxIterations;
  // The four entries match the width of the rho rows used here; a vector of another length would
  // not be used.
  return VBxClustering(config, std::vector<double>(4, 4.0));
}

TEST(VBxClustering, KeepsAGoodWarmStartAndItsEvidenceNeverFalls) {
  const Ids warm = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  const auto out = makeVBx().refine(twoSpeakers(), warm);
  ASSERT_EQ(out.gamma.size(), 10u);
  ASSERT_EQ(out.gamma[0].size(), 2u);
  EXPECT_EQ(out.hardClusters, std::vector<Ids>{warm});
  EXPECT_EQ(out.numClusters, 2);
  EXPECT_EQ(out.assignedClusterCount(), 2);
  ASSERT_FALSE(out.elbos.empty());
  // The evidence may not fall from one iteration to the next; the slack of 1e-6 allows for
  // rounding. The row sums below confirm that gamma holds a probability split over the two
  // clusters.
  for (std::size_t i = 1; i < out.elbos.size(); ++i) EXPECT_GE(out.elbos[i], out.elbos[i - 1] - 1e-6) << i;
  for (const auto& row : out.gamma) EXPECT_NEAR(row[0] + row[1], 1.0, 1e-9);
}

TEST(VBxClustering, ASpuriousWarmStartClusterIsAbsorbed) {
  // Cluster 2 holds a single embedding of speaker 0; VBx gives it back to cluster 0.
  const Ids warm = {0, 1, 0, 1, 2, 1, 0, 1, 0, 1};
  // The emptied cluster keeps its column, so numClusters stays 3 while only two labels are in use.
  const auto out = makeVBx().refine(twoSpeakers(), warm);
  EXPECT_EQ(out.numClusters, 3);
  EXPECT_EQ(out.assignedClusterCount(), 2);
  EXPECT_EQ(out.hardClusters[0][4], out.hardClusters[0][0]);
}

TEST(VBxClustering, ShapesOfTheOutput) {
  struct Case {
    const char* name;
    Rows rho;
    Ids warm;
    std::int64_t clusters;
    std::size_t elbos;  // with at most one iteration
  };
  // With the limit of one iteration, an elbo count of 1 means refinement ran and 0 means the input
  // was turned away first. Rejected input still reports the warm start's clusters, 2 for labels
  // {0, 1}, but empty rho reports none.
  const std::vector<Case> cases = {
      {"no rho vectors", {}, {0}, 0, 0},
      {"rho vectors of length zero", {{}, {}}, {0, 0}, 0, 0},
      {"labels used as columns",
       {{1, 0, 0, 0}, {2, 0, 0, 0}, {-1, 0, 0, 0}, {-2, 0, 0, 0}},
       {0, 0, 1, 1},
       2,
       1},
      {"one warm-start label clamps to column 0",
       {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}},
       {3, 3, 3},
       1,
       1},
      {"no warm start: uniform over one cluster", {{1, 0, 0, 0}, {2, 0, 0, 0}}, {}, 1, 1},
      {"rows of other lengths give the warm start back", {{1, 0, 0, 0}, {2, 0}}, {0, 1}, 2, 0},
      {"more labels than rows give the warm start back", {{1, 0, 0, 0}}, {0, 1}, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = makeVBx(1).refine(c.rho, c.warm);
    EXPECT_EQ(out.numClusters, c.clusters);
    EXPECT_EQ(out.elbos.size(), c.elbos);
    EXPECT_EQ(out.gamma.size(), c.clusters == 0 ? 0 : c.rho.size());
    EXPECT_FALSE(out.wasAdjusted);
  }
}

TEST(VBxClustering, ConvergenceNeedsTwoIterationsAndAStrictlySmallerChange) {
  // A single cluster: the evidence is the same every iteration, so the loop stops at the
  // second iteration.
  const Rows rho = {{1, 0, 0, 0}, {1.5, 0, 0, 0}};
  const auto out = makeVBx(20).refine(rho, {0, 0});
  // Convergence compares two evidence values, so two is the earliest possible stop. The limit of
  // 20 shows that the loop ended by itself.
  EXPECT_EQ(out.elbos.size(), 2u);
}

TEST(VBxClustering, PsiOfAnotherLengthFallsBackToIdentity) {
  OfflineDiarizerConfig config;
  const VBxClustering withIdentity(config, std::vector<double>(4, 1.0));
  const VBxClustering mismatched(config, std::vector<double>(3, 9.0));
  const Ids warm = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  // The vectors are compared exactly, so the fallback has to go through the same arithmetic as an
  // explicit vector of ones.
  EXPECT_EQ(mismatched.refine(twoSpeakers(), warm).elbos, withIdentity.refine(twoSpeakers(), warm).elbos);
}

TEST(VBxClustering, SpeakerCountBoundsReclusterOnlyWhenViolated) {
  const Rows rho = twoSpeakers();
  Rows embeddings;
  // The constant second coordinate leaves the sign of the first to decide the direction, so
  // reclustering the embeddings can recover the same two speakers.
  for (const auto& row : rho) embeddings.push_back({row[0], 1.0});
  const Ids twoClusters = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1};

  // Two speakers lie inside the bounds 2 to 4, so the refined labels must come back as they were.
  SpeakerCountConstraints within{std::nullopt, 2, 4};
  const auto kept = makeVBx().refineWithConstraints(rho, embeddings, twoClusters, within);
  EXPECT_FALSE(kept.wasAdjusted);
  EXPECT_EQ(kept.hardClusters, std::vector<Ids>{twoClusters});

  // One warm-start cluster leaves one used speaker: below the minimum of 2.
  const auto adjusted = makeVBx().refineWithConstraints(rho, embeddings, Ids(10, 0),
                                                        SpeakerCountConstraints{std::nullopt, 2, 4});
  EXPECT_TRUE(adjusted.wasAdjusted);
  EXPECT_EQ(adjusted.originalClusterCount, 1);
  EXPECT_EQ(adjusted.numClusters, 2);
  EXPECT_EQ(adjusted.centroids.size(), 2u);
  // Cluster numbers after reclustering are not fixed, so the loop only checks that rows alternate:
  // row 7 must match row 1 and row 8 row 0. The last check rules out one label for all.
  const auto& labels = adjusted.hardClusters.at(0);
  for (std::size_t i = 2; i < labels.size(); ++i) EXPECT_EQ(labels[i], labels[i % 2]) << i;
  EXPECT_NE(labels[0], labels[1]);

  // Fewer embeddings than the target: one k-means run giving every embedding its own cluster.
  const auto tiny =
      makeVBx().refineWithConstraints({{1, 0, 0, 0}}, {{1, 0}}, {0}, SpeakerCountConstraints{3, 3, 3});
  // Three speakers are demanded of one embedding, which counts as an adjustment even though the
  // label stays 0.
  EXPECT_TRUE(tiny.wasAdjusted);
  EXPECT_EQ(tiny.hardClusters, std::vector<Ids>{Ids{0}});
}

}  // namespace
}  // namespace rivulet
