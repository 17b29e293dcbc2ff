// Every occurrence of a text replaced: left to right, never overlapping, never again in what
// a replacement brought in.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/TextReplace.hpp"

namespace platform {
namespace {

TEST(TextReplaceTest, ReplacesEachOccurrenceOnceFromTheLeft) {
  struct Case {
    std::string text, from, to, expected;
  };
  const Case cases[] = {
      {"a.b.c", ".", " ", "a b c"},
      {"", "x", "y", ""},
      {"nothing here", "x", "y", "nothing here"},
      {"aaa", "aa", "b", "ba"},  // not overlapping, from the left
      {"ab", "a", "aa", "aab"},  // the replacement is not looked at again
      {" n't 'm", " n't", "n't", "n't 'm"},
      {"x--y", "-", "", "xy"},
      {"keep", "", "z", "keep"},  // an empty pattern changes nothing
      {"\u201Cquoted\u201D", "\u201C", "\"", "\"quoted\u201D"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(replaceAll(c.text, c.from, c.to), c.expected) << c.text << " / " << c.from;
}

}  // namespace
}  // namespace platform
