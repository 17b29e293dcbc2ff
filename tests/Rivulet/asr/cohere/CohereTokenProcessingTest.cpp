#include <gtest/gtest.h>

#include "Rivulet/asr/cohere/CohereTokenProcessing.hpp"

namespace rivulet {
namespace {

using namespace CohereTokenProcessing;
using Ids = std::vector<std::int64_t>;

TEST(CohereTokenProcessingTest, RepetitionPenaltyShrinksEachSeenScoreOnce) {
  const struct {
    Ids history;
    float penalty;
    std::vector<float> expected;
  } cases[] = {
      {{1, 2}, 1.2f, {0.5f, 2.0f, -1.2f, 3.0f}},
      {{2, 2, 2}, 1.2f, {0.5f, 2.4f, -1.2f, 3.0f}},  // once, however often seen
      {{1, 2}, 1.0f, {0.5f, 2.4f, -1.0f, 3.0f}},     // a penalty of 1 changes nothing
      {{}, 2.0f, {0.5f, 2.4f, -1.0f, 3.0f}},
      {{-1, 4, 99}, 2.0f, {0.5f, 2.4f, -1.0f, 3.0f}},  // ids outside the scores are ignored
  };
  for (const auto& c : cases) {
    std::vector<float> scores{0.5f, 2.4f, -1.0f, 3.0f};
    applyRepetitionPenalty(scores, c.history, c.penalty);
    for (std::size_t i = 0; i < scores.size(); ++i) EXPECT_FLOAT_EQ(scores[i], c.expected[i]) << i;
  }
}

TEST(CohereTokenProcessingTest, NoRepeatNgramBansWhatFollowedTheCurrentContext) {
  const struct {
    Ids history;
    int n;
    Ids banned;
  } cases[] = {
      {{5, 6, 7, 5, 6}, 3, {7}},  // 5 6 was followed by 7
      {{5, 6, 7, 5, 6}, 2, {7}},  // 6 was followed by 7
      {{5, 6, 7, 5, 6}, 1, {5, 6, 7}},
      {{5, 6, 7, 5, 6}, 0, {}},
      {{5}, 3, {}},                  // too short to hold a context
      {{5, 6}, 3, {}},               // a context, nothing after it yet
      {{5, 9, 5, 8, 5}, 2, {8, 9}},  // every earlier continuation
      {{5, 20, 5}, 2, {}},           // a continuation outside the scores is ignored
  };
  for (const auto& c : cases) {
    std::vector<float> scores(10, 1.0f);
    applyNoRepeatNgram(scores, c.history, c.n);
    Ids banned;
    for (std::size_t id = 0; id < scores.size(); ++id)
      if (scores[id] == kBannedScore) banned.push_back(static_cast<std::int64_t>(id));
    EXPECT_EQ(banned, c.banned) << "n = " << c.n;
  }
}

TEST(CohereTokenProcessingTest, ByteFallbackPiecesAreExactlySixCharacters) {
  const struct {
    const char* piece;
    std::optional<std::uint8_t> byte;
  } cases[] = {
      {"<0x41>", 65},           {"<0xe2>", 0xE2},        {"<0xFF>", 255},          {"<0x041>", std::nullopt},
      {"<0xZZ>", std::nullopt}, {"<0x4>", std::nullopt}, {"0x41>>", std::nullopt}, {"<0x41]", std::nullopt},
      {"\u2581a", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parseByteFallback(c.piece), c.byte) << c.piece;
}

TEST(CohereTokenProcessingTest, TextJoinsPiecesAndDecodesByteRuns) {
  const Vocabulary vocabulary{{3, "</s>"},         {4, "<start>"},    {5, "<|en|>"},       {6, ""},
                              {10, "\u2581Hello"}, {11, "<0xE2>"},    {12, "<0x82>"},      {13, "<0xAC>"},
                              {14, "\u2581x"},     {15, "\u2581two"}, {16, "\u2581\u2581"}};
  const struct {
    Ids tokens;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{10, 11, 12, 13, 14}, "Hello\u20ac x"},
      {{10, 11, 5, 12, 6, 13}, "Hello\u20ac"},  // skipped tokens do not split a byte run
      {{10, 11}, "Hello\ufffd"},                // a lone lead byte
      {{4, 3, 1, 0, 99, 10, 15}, "Hello two"},  // special and unknown ids skipped
      {{16, 15, 16}, "two"},                    // edges trimmed, inner spaces kept
      {{15, 16, 15}, "two   two"},
  };
  for (const auto& c : cases) EXPECT_EQ(convertTokensToText(c.tokens, vocabulary), c.text);
}

TEST(CohereTokenProcessingTest, StreamsMergeOnTheirLongestSharedRun) {
  const struct {
    Ids prefix;
    Ids suffix;
    int window;
    int minMatch;
    Ids merged;
  } cases[] = {
      {{1, 2, 3, 4, 5, 6}, {3, 4, 5, 6, 7, 8}, 32, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
      {{1, 2, 3, 4, 5, 6}, {3, 4, 5, 6, 7, 8}, 32, 5, {1, 2, 3, 4, 5, 6, 3, 4, 5, 6, 7, 8}},
      {{1, 2, 3, 4, 9}, {1, 2, 3, 4, 7}, 32, 4, {1, 2, 3, 4, 9, 7}},  // the prefix stays whole
      {{1, 2, 3}, {1, 2, 3}, 0, 0, {1, 2, 3, 1, 2, 3}},               // no window, no match
      {{}, {7, 8}, 32, 4, {7, 8}},
      {{7, 8}, {}, 32, 4, {7, 8}},
      // Two runs of equal length: the one ending first in the tail wins, and the suffix is
      // cut after its place in the head.
      {{1, 2, 9, 3, 4}, {3, 4, 0, 1, 2, 5}, 32, 2, {1, 2, 9, 3, 4, 5}},
      // Only the last `window` ids of the prefix take part.
      {{5, 6, 7, 8, 1}, {5, 6, 7, 8, 2}, 2, 2, {5, 6, 7, 8, 1, 5, 6, 7, 8, 2}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mergeTokenStreams(c.prefix, c.suffix, c.window, c.minMatch), c.merged);
}

}  // namespace
}  // namespace rivulet
