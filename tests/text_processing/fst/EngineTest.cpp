#include <gtest/gtest.h>

#include <optional>
#include <string>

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

// The composition leaves out states that cannot read the next byte or stop, judging by what
// each grammar state reaches through epsilon arcs; every grammar here needs that judgement
// carried through epsilon arcs, loops and states entered more than once.
TEST(EngineTest, PathsThroughEpsilonRunsLoopsAndSharedStatesAreFound) {
  GrammarBuilder b;
  const int start = b.addState();
  const int end = b.addState();
  b.setFinal(end);
  // "a": two epsilon steps before the byte.
  const int e1 = b.addState();
  const int e2 = b.addState();
  b.addArc(start, 0, '[', 0, e1);
  b.addArc(e1, 0, '(', 0, e2);
  b.addArc(e2, 'a', 'A', 0, end);
  // "b": the final state is reached only through epsilon arcs after the byte.
  const int b1 = b.addState();
  const int b2 = b.addState();
  b.addArc(start, 'b', 'B', 0, b1);
  b.addArc(b1, 0, '!', 0, b2);
  b.addArc(b2, 0, '?', 0, end);
  // "c": an epsilon loop (l1 -> l2 -> l1) before the byte, one step of it costlier.
  const int l1 = b.addState();
  const int l2 = b.addState();
  b.addArc(start, 0, 0, 0, l1);
  b.addArc(l1, 0, '<', 1, l2);
  b.addArc(l2, 0, '>', 1, l1);
  b.addArc(l2, 'c', 'C', 0, end);
  // "d": an epsilon loop back to the start, then a shared state entered from two places.
  const int back = b.addState();
  const int shared = b.addState();
  b.addArc(start, 0, 0, 5, back);
  b.addArc(back, 0, 0, 5, start);
  b.addArc(start, 'd', 'x', 2, shared);
  b.addArc(start, 'd', 'y', 1, shared);
  b.addArc(shared, 'd', 'D', 0, end);
  b.addArc(shared, 0, 0, 0, end);
  auto grammar = b.build();

  const struct {
    const char* text;
    std::optional<std::string> spoken;
  } cases[] = {
      {"a", "[(A"}, {"b", "B!?"},         {"c", "<C"},         {"dd", "yD"},
      {"d", "y"},   {"ab", std::nullopt}, {"e", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(apply(*grammar, c.text), c.spoken) << c.text;
}

}  // namespace
}  // namespace text_processing::fst
