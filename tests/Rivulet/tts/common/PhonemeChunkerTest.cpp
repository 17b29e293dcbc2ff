#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Rivulet/tts/common/PhonemeChunker.hpp"

namespace rivulet {
namespace {

struct Case {
  const char* text;
  std::size_t maxLength;
  std::vector<std::string> expected;
};

TEST(PhonemeChunkerTest, CutsAfterSpaceOrBoundaryMarkElseHard) {
  const Case cases[] = {
      {"  abc", 5, {"abc"}},  // exactly the limit: one trimmed chunk
      {"        ", 5, {}},    // only white space
      {"", 5, {}},
      {"abc,defgh", 5, {"abc,", "defgh"}},                        // comma stays with the left chunk
      {"abcdefgh", 4, {"abcd", "efgh"}},                          // hard cuts
      {"a bcdefg", 5, {"a", "bcdef", "g"}},                       // cut after the space, then hard
      {"ab\u2014cdefg", 4, {"ab\u2014", "cdef", "g"}},            // em dash: one character and a cut point
      {"ab\u2026cd", 3, {"ab\u2026", "cd"}},                      // ellipsis too
      {"ab-cdefg", 4, {"ab-c", "defg"}},                          // hyphen-minus is not a cut point
      {"\u00e9\u0301t\u00e9s", 2, {"\u00e9\u0301t", "\u00e9s"}},  // lengths in characters
      {"one two three four", 9, {"one two", "three", "four"}},
  };
  for (const auto& c : cases) EXPECT_EQ(PhonemeChunker::chunk(c.text, c.maxLength), c.expected) << c.text;
}

TEST(PhonemeChunkerTest, ChunksRespectTheLimitAndKeepEveryNonSpaceCharacter) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "ðə kwɪk bɹaʊn fɑks, ";
  const auto chunks = PhonemeChunker::chunk(text, 240);
  std::string joined;
  for (const auto& chunk : chunks) {
    EXPECT_LE(chunk.size(), 240u * 4);
    EXPECT_NE(chunk.front(), ' ');
    EXPECT_NE(chunk.back(), ' ');
    joined += chunk;
  }
  std::string expected;
  for (const char ch : text)
    if (ch != ' ') expected += ch;
  joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
  EXPECT_EQ(joined, expected);
}

}  // namespace
}  // namespace rivulet
