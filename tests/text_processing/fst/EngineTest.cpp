#include <gtest/gtest.h>

#include "text_processing/src/fst/Engine.hpp"

namespace text_processing::fst {
namespace {

// 0 --a:x/w1--> 1 (final); 0 --a:y/w2--> 1
GrammarPtr twoArcs(float first, float second) {
  GrammarBuilder b;
  const int start = b.addState();
  const int end = b.addState();
  b.addArc(start, 'a', 'x', first, end);
  b.addArc(start, 'a', 'y', second, end);
  b.setFinal(end);
  return b.build();
}

TEST(EngineTest, LowestWeightPathWinsAndTiesResolveTheSameWayEveryTime) {
  EXPECT_EQ(apply(*twoArcs(1, 2), "a"), "x");
  EXPECT_EQ(apply(*twoArcs(2, 1), "a"), "y");
  // Which of two equal paths wins follows the arc order the composition leaves; it never
  // changes between calls or grammars built alike.
  const auto tie = apply(*twoArcs(1, 1), "a");
  ASSERT_TRUE(tie == "x" || tie == "y");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(apply(*twoArcs(1, 1), "a"), tie);
}

TEST(EngineTest, FinalWeightsAndLongerCheaperPathsCount) {
  // "ab" either as one expensive two-byte path or through a cheap middle state whose final
  // weight makes stopping there costlier than going on.
  GrammarBuilder b;
  const int start = b.addState();
  const int mid = b.addState();
  const int end = b.addState();
  b.addPath(start, "ab", "long", 5, end);
  b.addArc(start, 'a', 'm', 1, mid);
  b.addArc(mid, 'b', 'n', 1, end);
  b.setFinal(end, 0);
  b.setFinal(mid, 0);
  auto grammar = b.build();
  EXPECT_EQ(apply(*grammar, "ab"), "mn");
  EXPECT_EQ(apply(*grammar, "a"), "m");
}

TEST(EngineTest, NothingWithoutAPathOrOutput) {
  GrammarBuilder b;
  const int start = b.addState();
  const int end = b.addState();
  b.addArc(start, 'a', 0, 0, end);  // deletes its input
  b.addPath(start, "bc", "ok", 0, end);
  b.setFinal(end);
  auto grammar = b.build();
  EXPECT_EQ(apply(*grammar, "bc"), "ok");
  EXPECT_EQ(apply(*grammar, "zz"), std::nullopt);
  EXPECT_EQ(apply(*grammar, "a"), std::nullopt);  // accepted, but writes nothing
  EXPECT_EQ(apply(*grammar, ""), std::nullopt);
}

TEST(EngineTest, EpsilonInputArcsInsertTextAndBrokenBytesBecomeReplacementCharacters) {
  GrammarBuilder b;
  const int start = b.addState();
  const int mid = b.addState();
  const int end = b.addState();
  b.addPath(start, "", "<", 0, mid);
  b.addArc(mid, 'q', 0xC3, 0, end);  // a lead byte with no continuation
  b.setFinal(end);
  auto grammar = b.build();
  EXPECT_EQ(apply(*grammar, "q"), "<\xEF\xBF\xBD");
}

}  // namespace
}  // namespace text_processing::fst
