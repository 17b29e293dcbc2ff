// Cutting text into token-bounded chunks at sentence, clause and word boundaries, the
// per-chunk normalization with its frame tail, token embedding and the frame budget.
#include <gtest/gtest.h>

#include <cmath>

#include "Rivulet/tts/reridavor/ReridaVorModelInputs.hpp"
#include "Rivulet/tts/reridavor/ReridaVorTextChunker.hpp"
#include "tests/Rivulet/tts/reridavor/support/ReridaVorPackFixture.hpp"

namespace rivulet {
namespace {

namespace C = ReridaVorTextChunker;
using Strings = std::vector<std::string>;
// Checks the text side of synthesis from raw text to model input, with a tokenizer whose costs can
// be counted by hand. Splitting works from coarse to fine: sentences, then clauses, then words,
// each step used where the pieces are still over the token limit. The chunker marks pieces that
// continue a cut sentence, and normalization uses such a mark to leave out the capital, full stop
// and padding. The last test turns token ids into embedding rows.
constexpr auto kEnglish = ReridaVorLanguage::english;
constexpr auto kFrench = ReridaVorLanguage::french24L;

// Letters are one piece each, so a word costs its letter count (plus "▁" per word).
const SentencePieceTokenizer& tokenizer() {
  static const SentencePieceTokenizer instance(
      reridavor_testing::sentencePieceModel(reridavor_testing::fixturePieces()));
  return instance;
}

TEST(ReridaVorTextChunkerTest, SplitsSentencesButNotAbbreviationsInitialsOrDecimals) {
  struct Case {
    std::string text;
    ReridaVorLanguage language;
    Strings sentences;
  };
  // A single letter before a full stop is an initial if upper case, so "J. Smith" holds together
  // while "It was a. Then" splits. Lower-case "m." is an abbreviation in French alone. In a run of
  // marks, each one after the first becomes a piece of its own.
  const Case cases[] = {
      {"Dr. Smith left. He was late.", kEnglish, {"Dr. Smith left.", "He was late."}},
      {"Pi is 3.14 today.", kEnglish, {"Pi is 3.14 today."}},
      {"J. Smith came.", kEnglish, {"J. Smith came."}},
      {"It was a. Then b.", kEnglish, {"It was a.", "Then b."}},
      {"Wait... Go", kEnglish, {"Wait.", ".", ".", "Go"}},
      {"m. dupont", kFrench, {"m. dupont"}},
      {"m. dupont", kEnglish, {"m.", "dupont"}},
      {"M. Dupont", kEnglish, {"M. Dupont"}},
      {"Really?! Yes", kEnglish, {"Really?", "!", "Yes"}},
  };
  for (const Case& c : cases) EXPECT_EQ(C::splitSentences(c.text, c.language), c.sentences) << c.text;

  // A comma between digits is no boundary, and a mark stays with the clause it closes.
  EXPECT_EQ(C::splitAtClauseBoundaries("1,000 red, green; blue: done"),
            (Strings{"1,000 red,", "green;", "blue:", "done"}));
}

TEST(ReridaVorTextChunkerTest, KeepsShortTextWholeAndCutsLongTextWithContinuationMarks) {
  // Curly quotes become straight and the outer blanks go, but the double space inside is kept
  // until normalization.
  const auto one = C::chunkTextWithMetadata("  \u201CHi.\u201D  It\u2019s me. ", tokenizer(), 50, kEnglish);
  EXPECT_EQ(one, (std::vector<ReridaVorTextChunk>{{"\"Hi.\"  It's me.", false}}));
  // Blank text still gives one chunk, an empty one, so callers can rely on a first element.
  EXPECT_EQ(C::chunkTextWithMetadata(" \n\t", tokenizer(), 50, kEnglish),
            (std::vector<ReridaVorTextChunk>{{"", false}}));
  EXPECT_EQ(C::chunkTextWithMetadata("\u00ABoui\u00BB\u00A0non", tokenizer(), 50, kFrench)[0].text,
            "\"oui\" non");

  // Lower-case words of four letters cost five tokens each; the cut sentence's two clauses
  // cost 21 each, so the whole sentence before it joins its first piece.
  const std::string longSentence = "aaaa bbbb cccc dddd, eeee ffff gggg hhhh.";
  // "okay." costs 6 and the first clause 21, exactly the limit of 27. The second clause is 21 and
  // "done now." 10, together 31, so they stay apart.
  const auto chunks =
      C::chunkTextWithMetadata("okay. " + longSentence + " done now.", tokenizer(), 27, kEnglish);
  EXPECT_EQ(chunks, (std::vector<ReridaVorTextChunk>{{"okay. aaaa bbbb cccc dddd,", false},
                                                     {"eeee ffff gggg hhhh.", true},
                                                     {"done now.", false}}));

  // A lone last word takes the previous piece's last word along; one word is never cut.
  EXPECT_EQ(C::splitAtWordBoundaries("aa bb cc dd", tokenizer(), 9), (Strings{"aa bb", "cc dd"}));
  EXPECT_EQ(C::splitAtWordBoundaries("abcdefghij", tokenizer(), 3), (Strings{"abcdefghij"}));
}

TEST(ReridaVorTextChunkerTest, NormalizesAChunkAndChoosesItsFrameTail) {
  struct Case {
    std::string text;
    bool midSentence;
    std::string normalized;
    std::int64_t framesAfterEos;
  };
  // The two-word texts get eight leading spaces and a tail of 3 frames, the five-word text
  // neither. A closing comma turns into a full stop, and an accented first letter is capitalized
  // too. The mid-sentence piece has its blanks collapsed and nothing else changed.
  const Case cases[] = {
      {"hello, world,", false, "        Hello, world.", 3},
      {"one two three four five", false, "One two three four five.", 1},
      {"one  two\nthree", true, "one two three", 1},
      {"", false, "        ", 3},
      {"\u00BFqu\u00E9?", false, "        \u00BFqu\u00E9?", 3},
      {"\u00E9t\u00E9 ici", false, "        \u00C9t\u00E9 ici.", 3},
  };
  for (const Case& c : cases) {
    const auto normalized = C::normalizeText(c.text, c.midSentence, kEnglish);
    EXPECT_EQ(normalized.text, c.normalized) << c.text;
    EXPECT_EQ(normalized.framesAfterEos, c.framesAfterEos) << c.text;
  }
  // The budget is 25 frames plus 12.5 per word, rounded down: one word gives 37, four words 75.
  // Repeated blanks do not count as words.
  EXPECT_EQ(C::estimateMaxFrames(""), 25);
  EXPECT_EQ(C::estimateMaxFrames("one"), 37);
  EXPECT_EQ(C::estimateMaxFrames("a  b c d"), 75);
}

TEST(ReridaVorModelInputsTest, EmbedsIdsAsTableRowsClampingThoseOutside) {
  std::vector<float> table(3 * 1024);
  // Row r is filled with r, so a result shows which row it came from: -5 is clamped to row 0 and 6
  // to row 2, the last.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<float>(i / 1024);
  const ReridaVorConstantsBundle constants{std::vector<float>(32), table, tokenizer(), std::nullopt};
  const auto rows = ReridaVorModelInputs::embedTokens({1, -5, 6}, constants);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0], std::vector<float>(1024, 1.0F));
  EXPECT_EQ(rows[1], std::vector<float>(1024, 0.0F));
  EXPECT_EQ(rows[2], std::vector<float>(1024, 2.0F));
  EXPECT_TRUE(std::isnan(ReridaVorModelInputs::nanSequence().value(31)));
}

}  // namespace
}  // namespace rivulet
