/*
 * Checks how the token lists of neighbouring audio chunks are joined into one. Hand-made tokens go
 * through mergeChunks, which looks for matching tokens in the overlap and falls back to a cut at
 * the middle. Repeated words are then tested in collapseSeamWordDuplicates and frame order in
 * enforceMonotonicTimestamps, each on its own input. The fixture derives two id tables from one
 * small vocabulary, and a case passes std::nullopt in place of a table to switch off the rule that
 * needs it. The last test covers the subsequence search without a processor.
 */
#include <gtest/gtest.h>

#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"
#include "Rivulet/text/SequenceMatcher.hpp"
#include "tests/Rivulet/support/LongAudioFixture.hpp"

namespace rivulet {
namespace {

using Tokens = std::vector<FrameToken>;

// Ids of the pieces the cases use.
enum : std::int64_t {
  // The ids count up from 1, so the lower-case "the" has a smaller id than its capitalised forms.
  // These cases therefore can't show whether lower case or the smallest id decides the canonical
  // form; the vocabulary table test uses other ids for that.
  kThe = 1,
  kTheCapital,
  kTheUpper,
  kCat,
  kSat,
  kOn,
  kMa,
  kT,
  kTs,
  kIng,
  kHello,
  kHelloCapital,
  kStop,
  kSecond,
  kSecondUpper,
  kX,
  kY,
  kZ,
  kQ,
  kW,
  kComma,
  kDollar,
  kSpaceX,
  kEmpty
};

// U+2581 at the front of a piece marks the start of a word. Pieces without it, such as "t", "ts"
// and "ing", continue the word before them, which is what the splice rules depend on.
const Vocabulary& vocabulary() {
  static const Vocabulary pieces = {{kThe, "\u2581the"},
                                    {kTheCapital, "\u2581The"},
                                    {kTheUpper, "\u2581THE"},
                                    {kCat, "\u2581cat"},
                                    {kSat, "\u2581sat"},
                                    {kOn, "\u2581on"},
                                    {kMa, "\u2581ma"},
                                    {kT, "t"},
                                    {kTs, "ts"},
                                    {kIng, "ing"},
                                    {kHello, "\u2581hello"},
                                    {kHelloCapital, "\u2581Hello"},
                                    {kStop, "."},
                                    {kSecond,
                                     "\u2581"
                                     "2nd"},
                                    {kSecondUpper,
                                     "\u2581"
                                     "2ND"},
                                    {kX, "\u2581x"},
                                    {kY, "\u2581y"},
                                    {kZ, "\u2581z"},
                                    {kQ, "\u2581q"},
                                    {kW, "\u2581w"},
                                    {kComma, ","},
                                    {kDollar, "$"},
                                    {kSpaceX, " x"},
                                    {kEmpty, ""}};
  return pieces;
}

// The final 1 is the length in frames, so a token at frame 100 ends where frame 101 starts. The
// default confidence of 0.9 lets a case mark the other chunk's tokens with 0.5.
FrameToken at(std::int64_t token, std::int64_t frame, float confidence = 0.9f) {
  return {token, frame, confidence, 1};
}

using testing::idsOf;

class ChunkProcessorMergeTest : public ::testing::Test {
 protected:
  // One second of silence is enough because merging works on token frames alone; many cases use
  // frames far past its end. It must stay declared before processor_, which is constructed from
  // it.
  ArrayAudioSampleSource source_{std::vector<float>(16000, 0.0f)};
  // A frame is 1280 samples at 16 kHz, or 0.08 s. The 2.0 s overlap gives the 1.0 s matching
  // tolerance, so changing either number shifts the frame limits that the cases below rely on.
  ChunkProcessor processor_{source_, 16000, AppLogger("ChunkProcessor"), 2.0, 1280, 0};
  std::optional<ChunkProcessor::SpliceSafeIds> safeIds_ = ChunkProcessor::spliceSafeTokenIds(vocabulary());
  std::optional<ChunkProcessor::CaseVariantIds> variants_ =
      ChunkProcessor::caseVariantCanonicalIds(vocabulary());
};

TEST_F(ChunkProcessorMergeTest, ListsThatDoNotOverlapAreJoinedOrCutAtTheMiddle) {
  // Left ends at 8.08 s. Against a right list starting at frame 95 (7.6 s) the middle is (8.08 +
  // 7.6) / 2 = 7.84 s, so the plain cut drops left's frame 100 (8.0 s) and right's frame 95, and
  // keeps right's frame 200.
  const Tokens left{at(kCat, 10), at(kThe, 100)};
  EXPECT_EQ(processor_.mergeChunks({}, left, safeIds_, variants_), left);
  EXPECT_EQ(processor_.mergeChunks(left, {}, safeIds_, variants_), left);
  // Frame 100 ends at 8.08 s where frame 101 starts: plain concatenation.
  EXPECT_EQ(processor_.mergeChunks(left, {at(kOn, 101)}, safeIds_, variants_),
            (Tokens{at(kCat, 10), at(kThe, 100), at(kOn, 101)}));

  // One token on each side of the overlap: cut at the middle (7.84 s).
  EXPECT_EQ(processor_.mergeChunks(left, {at(kSat, 95), at(kIng, 200)}, std::nullopt, std::nullopt),
            (Tokens{at(kCat, 10), at(kIng, 200)}));
  // With splice-safe ids, left keeps everything (no safe token from the middle on), and
  // right is taken from its middle position (no safe token from there on).
  EXPECT_EQ(processor_.mergeChunks({at(kCat, 10), at(kTs, 100)}, {at(kSat, 95), at(kIng, 200)}, safeIds_,
                                   variants_),
            (Tokens{at(kCat, 10), at(kTs, 100), at(kIng, 200)}));
}

TEST_F(ChunkProcessorMergeTest, MatchingNeedsTheSameWordWithinHalfTheOverlap) {
  // Case variants match only through a non-empty case-variant map.
  const Tokens left{at(kCat, 45), at(kThe, 51)};
  const Tokens right{at(kTheCapital, 49), at(kOn, 60)};
  EXPECT_EQ(idsOf(processor_.mergeChunks(left, right, std::nullopt, variants_)),
            (std::vector<std::int64_t>{kCat, kThe, kOn}));
  // With no match the middle decides: left ends at 4.16 s and right starts at 3.92 s, giving 4.04
  // s. Both forms of "the" fall on the wrong side of it, at 4.08 s and 3.92 s, so the word is lost
  // from the result.
  EXPECT_EQ(idsOf(processor_.mergeChunks(left, right, std::nullopt, std::nullopt)),
            (std::vector<std::int64_t>{kCat, kOn}));
  EXPECT_EQ(idsOf(processor_.mergeChunks(left, right, std::nullopt, ChunkProcessor::CaseVariantIds{})),
            (std::vector<std::int64_t>{kCat, kOn}));

  // The tolerance is 1.0 s: 12 frames (0.96 s) apart match, 13 frames do not.
  const Tokens early{at(kThe, 50), at(kCat, 70)};
  EXPECT_EQ(idsOf(processor_.mergeChunks(early, {at(kThe, 62), at(kSat, 64), at(kOn, 80)}, std::nullopt,
                                         std::nullopt)),
            (std::vector<std::int64_t>{kThe, kSat, kOn}));
  EXPECT_EQ(idsOf(processor_.mergeChunks(early, {at(kThe, 63), at(kSat, 65), at(kOn, 80)}, std::nullopt,
                                         std::nullopt)),
            (std::vector<std::int64_t>{kThe, kOn}));
}

TEST_F(ChunkProcessorMergeTest, ALongEnoughRunWinsElseTheCommonSubsequenceDecides) {
  // Eight overlap tokens need a run of four.
  const std::vector<std::int64_t> leftIds{kThe, kCat, kSat, kOn, kMa, kX, kY, kZ};
  Tokens left;
  for (std::size_t i = 0; i < leftIds.size(); ++i)
    left.push_back(at(leftIds[i], 10 + static_cast<std::int64_t>(i)));
  // Right's tokens get the same frames as left's but confidence 0.5, which marks the chunk a
  // merged token came from. In the first case below, "on" against kQ and kY against kW are ties of
  // one token each, so left's are kept.
  const auto rightWith = [&](std::vector<std::int64_t> ids) {
    Tokens right;
    for (std::size_t i = 0; i < ids.size(); ++i)
      right.push_back(at(ids[i], 10 + static_cast<std::int64_t>(i), 0.5f));
    return right;
  };
  // Runs of three and two: the subsequence keeps left's tokens between its matches.
  EXPECT_EQ(processor_.mergeChunks(left, rightWith({kThe, kCat, kSat, kQ, kMa, kX, kW, kZ}), std::nullopt,
                                   std::nullopt),
            left);
  // A run of four is used alone: right continues after it.
  EXPECT_EQ(idsOf(processor_.mergeChunks(left, rightWith({kThe, kCat, kSat, kOn, kQ, kX, kW, kZ}),
                                         std::nullopt, std::nullopt)),
            (std::vector<std::int64_t>{kThe, kCat, kSat, kOn, kQ, kX, kW, kZ}));

  // Of two equally long runs the one at the smaller left position is used.
  EXPECT_EQ(processor_.mergeChunks({at(kThe, 10), at(kCat, 11), at(kThe, 12), at(kCat, 13)},
                                   {at(kThe, 12, 0.5f), at(kCat, 13, 0.5f)}, std::nullopt, std::nullopt),
            (Tokens{at(kThe, 10), at(kCat, 11)}));

  // Between subsequence matches the side with more tokens wins; a tie keeps left's.
  EXPECT_EQ(idsOf(processor_.mergeChunks(
                {at(kThe, 10), at(kX, 11), at(kCat, 12), at(kQ, 13), at(kSat, 14)},
                {at(kThe, 10), at(kY, 11), at(kZ, 12), at(kCat, 13), at(kW, 14), at(kSat, 15)}, std::nullopt,
                std::nullopt)),
            (std::vector<std::int64_t>{kThe, kY, kZ, kCat, kQ, kSat}));
}

TEST_F(ChunkProcessorMergeTest, AWordCutByTheLastMatchIsTakenWholeFromTheRightChunk) {
  // The chunks agree up to "ma" and then differ, "t" against "ts", so the last match lies inside a
  // word.
  const Tokens left{at(kThe, 10), at(kMa, 12), at(kT, 13)};
  const Tokens right{at(kThe, 10, 0.5f), at(kMa, 12, 0.5f), at(kTs, 13, 0.5f), at(kOn, 15, 0.5f)};
  // "ma" comes from right, at confidence 0.5, although it matched: the splice moves back to the
  // start of the word so that both its pieces come from one chunk. Only the confidence differs
  // from the result without splice-safe ids.
  EXPECT_EQ(processor_.mergeChunks(left, right, safeIds_, variants_),
            (Tokens{at(kThe, 10), at(kMa, 12, 0.5f), at(kTs, 13, 0.5f), at(kOn, 15, 0.5f)}));
  // Without splice-safe ids right simply continues after the last match.
  EXPECT_EQ(processor_.mergeChunks(left, right, std::nullopt, variants_),
            (Tokens{at(kThe, 10), at(kMa, 12), at(kTs, 13, 0.5f), at(kOn, 15, 0.5f)}));
}

TEST_F(ChunkProcessorMergeTest, CapitalisedRepeatsAtSeamsCollapseToTheLowerCaseWord) {
  struct Case {
    const char* name;
    Tokens tokens;
    std::vector<std::int64_t> expected;
  };
  // The limit is inclusive: 25 frames are exactly 2.0 s and still collapse, 26 are 2.08 s and do
  // not. A repeat in identical spelling stays, since it may really have been said twice, and so
  // does one across a full stop. The last case shows that collapsing chains through several
  // variants. Only ids are compared, so the surviving token's frame is not pinned here.
  const Case cases[] = {
      {"the, The 0.4 s later", {at(kThe, 0), at(kTheCapital, 5)}, {kThe}},
      {"The, the", {at(kTheCapital, 0), at(kThe, 5)}, {kThe}},
      {"sentence end", {at(kHelloCapital, 0), at(kStop, 2), at(kHello, 5)}, {kHelloCapital, kStop, kHello}},
      {"exact repeat", {at(kThe, 0), at(kThe, 5)}, {kThe, kThe}},
      {"no letter first", {at(kSecond, 0), at(kSecondUpper, 5)}, {kSecond, kSecondUpper}},
      {"25 frames apart", {at(kThe, 0), at(kTheCapital, 25)}, {kThe}},
      {"26 frames apart", {at(kThe, 0), at(kTheCapital, 26)}, {kThe, kTheCapital}},
      {"upper then lower", {at(kCat, 0), at(kTheUpper, 3), at(kTheCapital, 6), at(kThe, 9)}, {kCat, kThe}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idsOf(processor_.collapseSeamWordDuplicates(c.tokens, vocabulary())), c.expected) << c.name;
  }
  const Tokens pair{at(kThe, 0), at(kTheCapital, 5)};
  EXPECT_EQ(processor_.collapseSeamWordDuplicates(pair, {}), pair) << "no vocabulary, no change";
}

TEST_F(ChunkProcessorMergeTest, TimestampsAreMadeNonDecreasing) {
  // Each frame is raised to the highest one so far, not just compared with its original neighbour:
  // 4 follows 3 correctly but still becomes 5, because the 3 has already been raised to 5.
  const Tokens tokens{at(kThe, 5), at(kCat, 3), at(kSat, 4), at(kOn, 7)};
  std::vector<std::int64_t> frames;
  for (const FrameToken& token : ChunkProcessor::enforceMonotonicTimestamps(tokens))
    frames.push_back(token.timestamp);
  EXPECT_EQ(frames, (std::vector<std::int64_t>{5, 5, 5, 7}));
}

TEST_F(ChunkProcessorMergeTest, VocabularyTablesForSplicingAndCaseVariants) {
  // The lower-case spelling is canonical even though 5 is the smallest id in the group.
  const auto canonical =
      ChunkProcessor::caseVariantCanonicalIds({{10, "\u2581the"}, {20, "\u2581The"}, {5, "\u2581THE"}});
  EXPECT_EQ(canonical, (ChunkProcessor::CaseVariantIds{{10, 10}, {20, 10}, {5, 10}}));
  // With no lower-case spelling in the group the smallest id, 4, stands for it. "cd" has no
  // variant and gets no entry.
  EXPECT_EQ(ChunkProcessor::caseVariantCanonicalIds({{7, "\u2581Ab"}, {4, "\u2581AB"}, {9, "\u2581cd"}}),
            (ChunkProcessor::CaseVariantIds{{7, 4}, {4, 4}}));
  // A vocabulary without any variants gives no map at all, rather than an empty one.
  EXPECT_FALSE(ChunkProcessor::caseVariantCanonicalIds({{1, "\u2581a"}, {2, "b"}}).has_value());
  EXPECT_FALSE(ChunkProcessor::caseVariantCanonicalIds({}).has_value());

  // Pieces that start a word, by marker or by space, and punctuation or symbols are splice-safe.
  // The continuation "ing" and the empty piece are not.
  EXPECT_EQ(ChunkProcessor::spliceSafeTokenIds(
                {{1, "\u2581the"}, {2, " x"}, {3, ","}, {4, "$"}, {5, "ing"}, {6, ""}}),
            (ChunkProcessor::SpliceSafeIds{1, 2, 3, 4}));
  EXPECT_FALSE(ChunkProcessor::spliceSafeTokenIds({}).has_value());
  const auto none = ChunkProcessor::spliceSafeTokenIds({{5, "ing"}});
  ASSERT_TRUE(none.has_value()) << "an empty set, not an absent one";
  EXPECT_TRUE(none->empty());
}

TEST(SequenceMatcherTest, LongestCommonSubsequenceSkipsTheRightItemOnATie) {
  // Both "ab" and "ac" are common subsequences of length two. Seen from the ends, c against b is a
  // tie: skipping right's b pairs the two c's as {2, 1}, while skipping left's c would have paired
  // the b's as {1, 2}.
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
