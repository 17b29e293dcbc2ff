/*
 * Checks edit-distance lookup over a vocabulary tree, first against hand-written answers and then
 * against a scan that gives each term a tree of its own. The helper turns hits into a multiset of
 * text and distance, so a comparison does not depend on the order in which the search returns
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Rivulet/vocabulary/BKTree.hpp"

namespace rivulet {
namespace {

std::multiset<std::pair<std::string, std::int64_t>> found(const BKTree& tree, const std::string& query,
                                                          std::int64_t distance) {
  std::multiset<std::pair<std::string, std::int64_t>> result;
  for (const auto& hit : tree.search(query, distance)) result.emplace(hit.term.text, hit.distance);
  return result;
}

TEST(BKTreeTest, SearchFindsExactlyTheTermsWithinReach) {
  std::vector<CustomVocabularyTerm> terms;
  for (const char* text : {"Kubernetes", "kubernetes", "Postgres", "Quedra", "Kedra", "Rivulet", "Tallow",
                           "Cedar", "Quadra", "Q"})
    terms.emplace_back(text);
  const BKTree tree(terms);
  // The two spellings of Kubernetes differ only in case and still count as two, so terms at
  // distance 0 from each other must not be merged.
  EXPECT_EQ(tree.count(), 10);
  EXPECT_FALSE(tree.isEmpty());
  EXPECT_EQ(found(tree, "KUBERNETES", 0),
            (std::multiset<std::pair<std::string, std::int64_t>>{{"Kubernetes", 0}, {"kubernetes", 0}}));
  EXPECT_EQ(found(tree, "quedra", 2), (std::multiset<std::pair<std::string, std::int64_t>>{
                                          {"Quedra", 0}, {"Kedra", 2}, {"Quadra", 1}}));
  EXPECT_TRUE(tree.search("quedra", -1).empty());
  // Every answer agrees with a scan of all terms.
  for (const std::string query : {"cooper", "kedar", "tallo", "q", "rivers"}) {
    for (std::int64_t distance = 0; distance <= 4; ++distance) {
      std::size_t expected = 0;
      const auto hits = tree.search(query, distance);
      for (const auto& term : terms) {
        // A tree of one term has nothing to prune, so it yields one hit or none, and the sum is
        // the number of terms within reach.
        const auto exact = BKTree({term}).search(query, distance);
        expected += exact.size();
      }
      EXPECT_EQ(hits.size(), expected) << query << " " << distance;
    }
  }
}

TEST(BKTreeTest, EmptyTreeFindsNothing) {
  const BKTree tree({});
  EXPECT_TRUE(tree.isEmpty());
  EXPECT_EQ(tree.count(), 0);
  EXPECT_TRUE(tree.search("anything", 10).empty());
}

}  // namespace
}  // namespace rivulet
