/*
 * Checks greedy CTC decoding from per-frame scores to text. The best id of each frame is taken,
 * repeats are collapsed, blanks are dropped, and the remaining pieces are joined with the word
 * mark turned into a space. The same decoding is exercised on nested vectors and on a platform
 * array, which must agree.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Rivulet/vocabulary/CtcDecoding.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {
namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();
// Pieces of a tiny vocabulary; 4 is the blank.
const Vocabulary kPieces{{0, "\u2581he"}, {1, "llo"}, {2, "\u2581world"}, {3, "a"}};

// One frame per entry, its id at -0.1 and the others at -5.
CtcLogProbs winners(const std::vector<std::int64_t>& ids, std::size_t size = 5) {
  CtcLogProbs frames;
  for (const auto id : ids) {
    std::vector<float> frame(size, -5.0f);
    frame[static_cast<std::size_t>(id)] = -0.1f;
    frames.push_back(frame);
  }
  return frames;
}

TEST(CtcDecodingTest, GreedyCollapsesRepeatsBetweenBlanks) {
  // Collapsing comes before blanks are removed: ids 3, 3, 4, 3 become 3, 4, 3 and then "aa".
  // Removing blanks first would leave a single "a".
  const struct {
    CtcLogProbs frames;
    std::int64_t blank;
    std::string text;
  } cases[] = {
      {{}, 4, ""},
      {winners({4, 4}), 4, ""},
      {winners({0, 0, 1, 2}), 4, "hello world"},
      {winners({3, 3, 4, 3}), 4, "aa"},
      {{{-0.1f, -5, -5, -5, -5}, {}, {-0.1f, -5, -5, -5, -5}}, 4, "he"},  // an empty frame separates nothing
      {{{-1.0f, -1.0f, -5, -5, -5}}, 4, "he"},                            // ties take the lower id
      {winners({4, 3}), -1, "a"},                                         // no id is the blank
  };
  for (const auto& c : cases) EXPECT_EQ(ctcGreedyDecode(c.frames, kPieces, c.blank), c.text);
}

TEST(CtcDecodingTest, IdsBecomeTrimmedTextWithUnknownIdsSkipped) {
  EXPECT_EQ(decodeCtcTokenIds({0, 1, 99, 2}, kPieces), "hello world");
  const Vocabulary spaced{{0, "a"}, {1, "\u2581"}, {2, "b"}, {3, "\u2581x\t"}};
  // Trimming touches the ends only, so two lone marks between letters stay as two spaces.
  EXPECT_EQ(decodeCtcTokenIds({0, 1, 1, 2}, spaced), "a  b");
  EXPECT_EQ(decodeCtcTokenIds({1, 0, 3}, spaced), "a x");
  EXPECT_EQ(decodeCtcTokenIds({}, spaced), "");
}

TEST(CtcDecodingTest, ArrayFormReadsFramesFromStorage) {
  platform::MultiArray array({1, 3, 5}, platform::MultiArrayDataType::float32);
  const auto frames = winners({0, 4, 0});
  float* data = array.data<float>();
  // Storage is row by row: score v of frame t lies at t * 5 + v.
  for (std::size_t t = 0; t < 3; ++t)
    for (std::size_t v = 0; v < 5; ++v) data[t * 5 + v] = frames[t][v];
  EXPECT_EQ(ctcGreedyDecode(array, kPieces, 4), "he he");
  EXPECT_EQ(ctcFramesFromArray(array), frames);

  // With the middle frame no longer blank, the winners are 0, 0, 0 and collapse into one word.
  for (std::size_t v = 0; v < 5; ++v) data[5 + v] = kNegInf;  // a frame of -inf picks id 0
  EXPECT_EQ(ctcGreedyDecode(array, kPieces, 4), "he");

  // A missing batch dimension or an integer element type yields empty text instead of an
  // exception.
  const platform::MultiArray flat({3, 5}, platform::MultiArrayDataType::float32);
  EXPECT_EQ(ctcGreedyDecode(flat, kPieces, 4), "");
  const platform::MultiArray integers({1, 3, 5}, platform::MultiArrayDataType::int32);
  EXPECT_EQ(ctcGreedyDecode(integers, kPieces, 4), "");
}

}  // namespace
}  // namespace rivulet
