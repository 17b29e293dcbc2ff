#include <gtest/gtest.h>

#include "Rivulet/asr/SequenceMatcher.hpp"
#include "Rivulet/asr/longaudio/ChunkMerge.hpp"
#include "tests/Rivulet/support/SeamPieces.hpp"

namespace rivulet {
namespace {

using namespace testing::seam;
using testing::idsOf;

class ChunkMergeTest : public ::testing::Test {
 protected:
  std::optional<SpliceSafeIds> safeIds_ = spliceSafeTokenIds(vocabulary());
  std::optional<CaseVariantIds> variants_ = caseVariantCanonicalIds(vocabulary());
  std::optional<SpliceSafeIds> punctuation_ = punctuationTokenIds(vocabulary());
};

TEST_F(ChunkMergeTest, ListsThatDoNotOverlapAreJoinedOrCutAtTheMiddle) {
  const Tokens left{at(kCat, 10), at(kThe, 100)};
  EXPECT_EQ(mergeChunks({}, left, kOverlap, safeIds_, variants_), left);
  EXPECT_EQ(mergeChunks(left, {}, kOverlap, safeIds_, variants_), left);
  // Frame 100 ends at 8.08 s where frame 101 starts: plain concatenation.
  EXPECT_EQ(mergeChunks(left, {at(kOn, 101)}, kOverlap, safeIds_, variants_),
            (Tokens{at(kCat, 10), at(kThe, 100), at(kOn, 101)}));

  // One token on each side of the overlap: cut at the middle (7.84 s).
  EXPECT_EQ(mergeChunks(left, {at(kSat, 95), at(kIng, 200)}, kOverlap, std::nullopt, std::nullopt),
            (Tokens{at(kCat, 10), at(kIng, 200)}));
  // With splice-safe ids, left keeps everything (no safe token from the middle on), and
  // right is taken from its middle position (no safe token from there on).
  EXPECT_EQ(
      mergeChunks({at(kCat, 10), at(kTs, 100)}, {at(kSat, 95), at(kIng, 200)}, kOverlap, safeIds_, variants_),
      (Tokens{at(kCat, 10), at(kTs, 100), at(kIng, 200)}));
}

TEST_F(ChunkMergeTest, ARightListBeginningInsideAWordDropsWhatItRepeatsOfTheLeftEnd) {
  // The left window's edge cuts "mat." and squeezes it in by frame 186; the right window
  // starts inside the word and hears its end later, after the left's last token.
  const Tokens squeezed{at(kCat, 170), at(kMa, 183), at(kT, 185), at(kStop, 186)};
  struct Case {
    const char* what;
    Tokens left;
    Tokens right;
    std::vector<std::int64_t> merged;
  };
  const Case cases[] = {
      {"the word's end and its full stop again",
       squeezed,
       {at(kT, 190), at(kStop, 196), at(kSat, 200)},
       {kCat, kMa, kT, kStop, kSat}},
      {"the full stop again", squeezed, {at(kStop, 190), at(kSat, 200)}, {kCat, kMa, kT, kStop, kSat}},
      {"the full stop only heard by the right",
       {at(kCat, 170), at(kMa, 183), at(kT, 186)},
       {at(kT, 190), at(kStop, 196), at(kSat, 200)},
       {kCat, kMa, kT, kStop, kSat}},
      {"the left heard only the word's start",
       {at(kCat, 170), at(kMa, 186)},
       {at(kT, 190), at(kStop, 196), at(kSat, 200)},
       {kCat, kMa, kT, kStop, kSat}},
      {"another ending is kept", squeezed, {at(kTs, 190), at(kSat, 200)}, {kCat, kMa, kT, kStop, kTs, kSat}},
      {"a right list beginning a word is joined whole",
       squeezed,
       {at(kMa, 190), at(kT, 192)},
       {kCat, kMa, kT, kStop, kMa, kT}},
      {"a left end before the overlap is not a repeat",
       {at(kCat, 150), at(kT, 160)},
       {at(kT, 190), at(kSat, 200)},
       {kCat, kT, kT, kSat}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(idsOf(mergeChunks(c.left, c.right, kOverlap, safeIds_, variants_, punctuation_)), c.merged);
  }
  // Without the vocabulary's ids nothing tells a word's end: the lists are joined.
  EXPECT_EQ(idsOf(mergeChunks(squeezed, {at(kT, 190), at(kStop, 196)}, kOverlap, std::nullopt, std::nullopt)),
            (std::vector<std::int64_t>{kCat, kMa, kT, kStop, kT, kStop}));
  EXPECT_EQ(idsOf(mergeChunks(squeezed, {at(kStop, 190)}, kOverlap, safeIds_, variants_)),
            (std::vector<std::int64_t>{kCat, kMa, kT, kStop, kStop}));
}

TEST_F(ChunkMergeTest, MatchingNeedsTheSameWordWithinHalfTheOverlap) {
  // Case variants match only through a non-empty case-variant map.
  const Tokens left{at(kCat, 45), at(kThe, 51)};
  const Tokens right{at(kTheCapital, 49), at(kOn, 60)};
  EXPECT_EQ(idsOf(mergeChunks(left, right, kOverlap, std::nullopt, variants_)),
            (std::vector<std::int64_t>{kCat, kThe, kOn}));
  EXPECT_EQ(idsOf(mergeChunks(left, right, kOverlap, std::nullopt, std::nullopt)),
            (std::vector<std::int64_t>{kCat, kOn}));
  EXPECT_EQ(idsOf(mergeChunks(left, right, kOverlap, std::nullopt, CaseVariantIds{})),
            (std::vector<std::int64_t>{kCat, kOn}));

  // The tolerance is 1.0 s: 12 frames (0.96 s) apart match, 13 frames do not.
  const Tokens early{at(kThe, 50), at(kCat, 70)};
  EXPECT_EQ(idsOf(mergeChunks(early, {at(kThe, 62), at(kSat, 64), at(kOn, 80)}, kOverlap, std::nullopt,
                              std::nullopt)),
            (std::vector<std::int64_t>{kThe, kSat, kOn}));
  EXPECT_EQ(idsOf(mergeChunks(early, {at(kThe, 63), at(kSat, 65), at(kOn, 80)}, kOverlap, std::nullopt,
                              std::nullopt)),
            (std::vector<std::int64_t>{kThe, kOn}));
}

TEST_F(ChunkMergeTest, ALongEnoughRunWinsElseTheCommonSubsequenceDecides) {
  // Eight overlap tokens need a run of four.
  const std::vector<std::int64_t> leftIds{kThe, kCat, kSat, kOn, kMa, kX, kY, kZ};
  Tokens left;
  for (std::size_t i = 0; i < leftIds.size(); ++i)
    left.push_back(at(leftIds[i], 10 + static_cast<std::int64_t>(i)));
  const auto rightWith = [&](std::vector<std::int64_t> ids) {
    Tokens right;
    for (std::size_t i = 0; i < ids.size(); ++i)
      right.push_back(at(ids[i], 10 + static_cast<std::int64_t>(i), 0.5f));
    return right;
  };
  // Runs of three and two: the subsequence keeps left's tokens between its matches.
  EXPECT_EQ(mergeChunks(left, rightWith({kThe, kCat, kSat, kQ, kMa, kX, kW, kZ}), kOverlap, std::nullopt,
                        std::nullopt),
            left);
  // A run of four is used alone: right continues after it.
  EXPECT_EQ(idsOf(mergeChunks(left, rightWith({kThe, kCat, kSat, kOn, kQ, kX, kW, kZ}), kOverlap,
                              std::nullopt, std::nullopt)),
            (std::vector<std::int64_t>{kThe, kCat, kSat, kOn, kQ, kX, kW, kZ}));

  // Of two equally long runs the one at the smaller left position is used.
  EXPECT_EQ(mergeChunks({at(kThe, 10), at(kCat, 11), at(kThe, 12), at(kCat, 13)},
                        {at(kThe, 12, 0.5f), at(kCat, 13, 0.5f)}, kOverlap, std::nullopt, std::nullopt),
            (Tokens{at(kThe, 10), at(kCat, 11)}));

  // Between subsequence matches the side with more tokens wins; a tie keeps left's.
  EXPECT_EQ(idsOf(mergeChunks({at(kThe, 10), at(kX, 11), at(kCat, 12), at(kQ, 13), at(kSat, 14)},
                              {at(kThe, 10), at(kY, 11), at(kZ, 12), at(kCat, 13), at(kW, 14), at(kSat, 15)},
                              kOverlap, std::nullopt, std::nullopt)),
            (std::vector<std::int64_t>{kThe, kY, kZ, kCat, kQ, kSat}));
}

TEST_F(ChunkMergeTest, AWordCutByTheLastMatchIsTakenWholeFromTheRightChunk) {
  const Tokens left{at(kThe, 10), at(kMa, 12), at(kT, 13)};
  const Tokens right{at(kThe, 10, 0.5f), at(kMa, 12, 0.5f), at(kTs, 13, 0.5f), at(kOn, 15, 0.5f)};
  EXPECT_EQ(mergeChunks(left, right, kOverlap, safeIds_, variants_),
            (Tokens{at(kThe, 10), at(kMa, 12, 0.5f), at(kTs, 13, 0.5f), at(kOn, 15, 0.5f)}));
  // Without splice-safe ids right simply continues after the last match.
  EXPECT_EQ(mergeChunks(left, right, kOverlap, std::nullopt, variants_),
            (Tokens{at(kThe, 10), at(kMa, 12), at(kTs, 13, 0.5f), at(kOn, 15, 0.5f)}));
}

TEST_F(ChunkMergeTest, TimestampsAreMadeNonDecreasing) {
  const Tokens tokens{at(kThe, 5), at(kCat, 3), at(kSat, 4), at(kOn, 7)};
  std::vector<std::int64_t> frames;
  for (const FrameToken& token : enforceMonotonicTimestamps(tokens)) frames.push_back(token.timestamp);
  EXPECT_EQ(frames, (std::vector<std::int64_t>{5, 5, 5, 7}));
}

TEST_F(ChunkMergeTest, VocabularyTablesForSplicingAndCaseVariants) {
  const auto canonical = caseVariantCanonicalIds({{10, "\u2581the"}, {20, "\u2581The"}, {5, "\u2581THE"}});
  EXPECT_EQ(canonical, (CaseVariantIds{{10, 10}, {20, 10}, {5, 10}}));
  EXPECT_EQ(caseVariantCanonicalIds({{7, "\u2581Ab"}, {4, "\u2581AB"}, {9, "\u2581cd"}}),
            (CaseVariantIds{{7, 4}, {4, 4}}));
  EXPECT_FALSE(caseVariantCanonicalIds({{1, "\u2581a"}, {2, "b"}}).has_value());
  EXPECT_FALSE(caseVariantCanonicalIds({}).has_value());

  EXPECT_EQ(spliceSafeTokenIds({{1, "\u2581the"}, {2, " x"}, {3, ","}, {4, "$"}, {5, "ing"}, {6, ""}}),
            (SpliceSafeIds{1, 2, 3, 4}));
  EXPECT_FALSE(spliceSafeTokenIds({}).has_value());
  EXPECT_EQ(punctuationTokenIds({{1, "\u2581the"}, {3, ","}, {4, "$"}, {5, "ing"}, {6, ""}}),
            (SpliceSafeIds{3, 4}));
  EXPECT_FALSE(punctuationTokenIds({}).has_value());
  const auto none = spliceSafeTokenIds({{5, "ing"}});
  ASSERT_TRUE(none.has_value()) << "an empty set, not an absent one";
  EXPECT_TRUE(none->empty());
}

// Many overlapping windows of one recording, each decoding the overlap a little differently
// (words dropped, replaced, split or in other case, frames shifted; long words cut at the seams): merging
// them in order gives what folding the pairwise merge over them gives, with and without the splicing and
// case-variant tables.
TEST_F(ChunkMergeTest, MergingInOrderIsThePairwiseMergeFoldedOverTheChunks) {
  const std::vector<std::int64_t> pieces{kThe,  kCat, kSat, kOn, kMa, kT, kTs,    kIng,        kHelloCapital,
                                         kStop, kX,   kY,   kZ,  kQ,  kW, kComma, kTheCapital, kSecond};
  std::uint32_t seed = 7;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  for (int layout = 0; layout < 40; ++layout) {
    std::vector<Tokens> chunks;
    const std::int64_t window = 60 + next(60), stride = window - 10 - next(30);
    for (std::int64_t start = 0; start < 2000; start += stride) {
      Tokens chunk;
      for (std::int64_t frame = start; frame < start + window; frame += 1 + next(4)) {
        const auto roll = next(20);
        if (roll == 0) continue;  // this window missed the word
        // Odd layouts speak long words: one piece that begins a word, then many that go on.
        const std::int64_t word = layout % 2 == 1 && (frame / 3) % 25 != 0
                                      ? kT + (frame / 3) % 3
                                      : pieces[(frame / 3) % pieces.size()];
        const std::int64_t piece = roll == 1 ? pieces[next(pieces.size())] : word;
        chunk.push_back(at(piece, frame + (roll == 2 ? 1 : 0), 0.5f + 0.01f * static_cast<float>(next(40))));
      }
      if (layout % 7 == 3 && chunks.size() % 5 == 2) chunk.clear();  // a silent window
      chunks.push_back(std::move(chunk));
    }
    for (const bool tables : {true, false}) {
      const auto safe = tables ? safeIds_ : std::nullopt;
      const auto variants = tables ? variants_ : std::nullopt;
      const auto punctuation = tables ? punctuation_ : std::nullopt;
      Tokens folded = chunks.front();
      for (std::size_t i = 1; i < chunks.size(); ++i)
        folded = mergeChunks(folded, chunks[i], kOverlap, safe, variants, punctuation);
      ASSERT_EQ(mergeInOrder(chunks, kOverlap, safe, variants, punctuation), folded)
          << "layout " << layout << ", tables " << tables;
    }
  }
}

TEST(SequenceMatcherTest, LongestCommonSubsequenceSkipsTheRightItemOnATie) {
  const std::vector<char> left{'a', 'b', 'c'};
  const std::vector<char> right{'a', 'c', 'b'};
  const std::function<bool(const char&, const char&)> equal = [](const char& x, const char& y) {
    return x == y;
  };
  EXPECT_EQ(SequenceMatcher::findLongestCommonSubsequence(left, right, equal),
            (std::vector<SequenceMatch>{{0, 0, 1}, {2, 1, 1}}));
  EXPECT_TRUE(SequenceMatcher::findLongestCommonSubsequence(std::vector<char>{}, right, equal).empty());
}

}  // namespace
}  // namespace rivulet
