// How transcripts are scored against what was read: the writing conventions of a
// recognizer cost nothing, every other difference costs a word.
#include <gtest/gtest.h>

#include "tests/tools/WordErrorRate.hpp"

namespace rivulet::testing {
namespace {

TEST(WordErrorRateTest, CountsEditsBetweenTheScoredWords) {
  struct Case {
    const char* reference;
    const char* heard;
    std::size_t errors;
  };
  const Case cases[] = {
      {"ten of clubs", "10 of Clubs.", 0},                       // digits, case, punctuation
      {"and mister john dashwood", "and Mr. John Dashwood", 0},  // the title's abbreviation
      {"four queen of clubs", "4 queen of clothes", 1},          // one substitution
      {"he was not an ill disposed young man", "he was not an old sposed young man", 2},
      {"rather cold hearted", "rather cold-hearted", 0},  // a hyphen joins nothing
      {"rather cold hearted", "rather coldhearted", 2},   // a compound is another word
      {"had he married a more a amiable woman", "had he married a more amiable woman", 1},
      {"five five", "", 2},  // nothing heard: every word
      {"", "uh", 1},         // an insertion
      {"one hundred twenty", "120", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reference) + " / " + c.heard);
    EXPECT_EQ(wordErrors(c.reference, c.heard).errors, c.errors);
  }
  WordErrors total = wordErrors("five five", "five");
  total += wordErrors("ten of clubs", "ten of clubs");
  EXPECT_EQ(total.errors, 1u);
  EXPECT_EQ(total.words, 5u);
  EXPECT_DOUBLE_EQ(total.rate(), 0.2);
}

TEST(WordErrorRateTest, CountsTheWordsHeardAfterTheLastWordSaid) {
  struct Case {
    const char* reference;
    const char* heard;
    std::size_t trailing;
  };
  const Case cases[] = {
      {"it costs twenty five dollars", "It costs $25.", 0},
      {"it costs twenty five dollars", "It costs 25 dollars. Thank you.", 2},  // invented
      {"see you tomorrow", "See you tomorrow tomorrow.", 1},                   // repeated
      {"see you tomorrow", "See you tomorrow. Bye.", 1},
      {"see you tomorrow", "See you sorrow.", 0},  // misheard, not added
      {"see you tomorrow", "See you.", 0},         // cut short
      {"see you tomorrow", "Well, see you tomorrow.", 0},
      {"five five", "", 0},
      {"", "uh huh", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reference) + " / " + c.heard);
    EXPECT_EQ(trailingWords(c.reference, c.heard), c.trailing);
  }
}

}  // namespace
}  // namespace rivulet::testing
