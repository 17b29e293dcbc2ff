#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Rivulet/vocabulary/CtcBeamSearch.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();
// 0 is the blank.
const Vocabulary kPieces{{1, "\u2581new"}, {2, "\u2581york"}, {3, "\u2581yolk"}, {4, "c"}, {5, "\u2581"}};

std::vector<float> frame(std::initializer_list<std::pair<std::int64_t, float>> values) {
  std::vector<float> result(6, std::log(0.001f));
  for (const auto& [id, p] : values) result[static_cast<std::size_t>(id)] = std::log(p);
  return result;
}

CtcBeamSearchOptions acoustic(std::int64_t width = 4, std::int64_t candidates = 3) {
  return {nullptr, width, 0, 0, 0, candidates};
}

TEST(CtcBeamSearchTest, LogAddExpHandlesInfinities) {
  EXPECT_EQ(logAddExp(kNegInf, -1.0f), -1.0f);
  EXPECT_EQ(logAddExp(-1.0f, kNegInf), -1.0f);
  EXPECT_FLOAT_EQ(logAddExp(std::log(0.25f), std::log(0.5f)), std::log(0.75f));
}

TEST(CtcBeamSearchTest, AcousticSearchCollapsesLikeCtc) {
  const struct {
    CtcLogProbs frames;
    CtcBeamSearchOptions options;
    std::string text;
  } cases[] = {
      {{}, acoustic(), ""},
      {{{}}, acoustic(), ""},
      {{frame({{4, 0.9f}})}, acoustic(0), ""},
      {{frame({{4, 0.9f}})}, acoustic(4, 0), ""},
      {{frame({{4, 0.6f}, {0, 0.3f}})}, acoustic(1, 1), "c"},
      {{frame({{4, 0.9f}}), frame({{4, 0.9f}})}, acoustic(), "c"},
      {{frame({{4, 0.9f}}), frame({{0, 0.9f}}), frame({{4, 0.9f}})}, acoustic(), "cc"},
      // The best single path spells "yolk", but the alignments of "york" together outweigh it.
      {{frame({{3, 0.4f}, {2, 0.35f}, {0, 0.25f}}), frame({{0, 0.4f}, {2, 0.35f}, {3, 0.25f}})},
       acoustic(8, 3),
       "york"},
  };
  for (const auto& c : cases) EXPECT_EQ(ctcBeamSearch(c.frames, kPieces, c.options), c.text);
  // A blank outside the frame makes every id a candidate and blank paths impossible.
  CtcBeamSearchOptions noBlank = acoustic(4, 6);
  noBlank.blankId = 9;
  EXPECT_EQ(ctcBeamSearch({frame({{0, 0.9f}})}, {{0, "\u2581z"}}, noBlank), "z");
}

TEST(CtcBeamSearchTest, LanguageModelScoresWholeWordsWithTheirContext) {
  testing_support::TemporaryDirectory folder;
  testing_support::writeFile(
      folder / "lm.arpa", "\\1-grams:\n-1\tnew\n-3\tyork\n-1\tyolk\n\\2-grams:\n-0.1\tnew\tyork\n\\end\\\n");
  const auto lm = ARPALanguageModel::load(folder / "lm.arpa");
  // The audio slightly prefers "yolk"; the bigram "new york" overturns it, while the unigram
  // model alone keeps "yolk".
  const CtcLogProbs frames{frame({{1, 0.9f}}), frame({{0, 0.9f}}), frame({{3, 0.5f}, {2, 0.4f}})};
  CtcBeamSearchOptions options{&lm, 8, 1.0f, 0.0f, 0, 3};
  EXPECT_EQ(ctcBeamSearch(frames, kPieces, options), "new york");
  EXPECT_EQ(ctcBeamSearch(frames, kPieces, acoustic(8, 3)), "new yolk");

  ARPALanguageModel unigramsOnly;
  unigramsOnly.unigrams = lm.unigrams;
  options.lm = &unigramsOnly;
  EXPECT_EQ(ctcBeamSearch(frames, kPieces, options), "new yolk");

  // A lone "▁" closes the pending word: "new" is scored once, then an empty word starts.
  const CtcLogProbs marker{frame({{1, 0.9f}}), frame({{5, 0.9f}})};
  options.lm = &lm;
  EXPECT_EQ(ctcBeamSearch(marker, kPieces, options), "new");
}

}  // namespace
}  // namespace rivulet
