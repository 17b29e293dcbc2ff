/*
 * Runs whole sentences through the normalizer and checks the rules of its C interface. The tests
 * go from sentences that mix many kinds of number, through blank and oversized input, to null
 * pointers, broken UTF-8 and unknown language codes. The last test calls the library from several
 * threads while the rules, which belong to the process and not to a caller, keep changing, so it
 * has to clear them before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/text_processing/TnCases.hpp"
#include "text_processing/tp.h"

namespace {

using text_processing::testing::takeTn;
using text_processing::testing::tnExpression;
using text_processing::testing::tnSentence;

// Similar spans must go to different readers here: 3/14/2024 is a date but 3/4 a fraction, and 123
// before a street reads "one twenty three".
TEST(TnSentenceTest, SentencesMixingSeveralClasses) {
  struct Case {
    const char* written;
    const char* spoken;
  } cases[] = {
      {"Dr. Smith paid $4.50 on 3/14/2024 at 10:30am for 2 kg of apples",
       "doctor Smith paid four dollars fifty cents on march fourteenth twenty twenty four at ten thirty AM "
       "for two "
       "kilograms of apples"},
      {"Our office is at 123 N Main St, Springfield, IL 62704.",
       "Our office is at one twenty three North Main Street, Springfield, Illinois six two seven zero four."},
      {"Call (555) 123-4567 or mail info@example.com before 5 pm.",
       "Call five five five, one two three, four five six seven or mail info at example dot com before five "
       "PM."},
      {"Revenue grew 12.5% in 3Q2024 to $2.5 million, i.e. 3/4 of plan.",
       "Revenue grew twelve point five percent in the third quarter of twenty twenty four to two point five "
       "million dollars, that is three quarters of plan."},
      {"In the 1990s, Henry VIII fans learned C++.",
       "In the nineteen nineties, Henry the eighth fans learned C plus plus."},
      // An equation may hold words: the longest span that reads wins.
      {"so 2+2=4.", "so two plus two equals four."},
      {"``Quoted'' text", "\"Quoted'' text"},
      // Typographic quotation marks come off the words they hug, and go back without spaces.
      {"He said “5 times” and «6», ‘7’.", "He said “five times” and «six», ‘seven’."},
  };
  for (const auto& c : cases) EXPECT_EQ(tnSentence(c.written), c.spoken) << c.written;
}

TEST(TnSentenceTest, BlankAndWhiteSpace) {
  EXPECT_EQ(tnSentence(""), "");
  EXPECT_EQ(tnSentence(" \t\n "), "");
  // Each run of white space inside a sentence becomes one space, and the ends are trimmed.
  EXPECT_EQ(tnSentence("  a\tb \n c  "), "a b c");
  EXPECT_EQ(tnExpression("  as is  "), "as is");
  EXPECT_EQ(tnExpression(""), "");
}

TEST(TnSentenceTest, MalformedAndHugeNumbersNeverBreakASentence) {
  // 1e400 is beyond the range of a double (about 1.8e308), and the text comes back as written.
  EXPECT_EQ(tnExpression("1e400"), "1e400");
  // In a sentence a letter between digits makes a code, read as such.
  EXPECT_EQ(tnSentence("see 1e400 and 1,2,3,4 and Part IIIIIIIIIIX"),
            "see one e four hundred and one two three four and Part IIIIIIIIIIX");
  EXPECT_EQ(
      tnSentence("id 123456789012345678901234567890"),
      "id one two three four five six seven eight nine zero one two three four five six seven eight nine "
      "zero one two three four five six seven eight nine zero");
  EXPECT_EQ(tnExpression("$99999999999999999999999"), "$99999999999999999999999");
  // No amount can be read from so many digits, so the sentence path falls back to the sign as a
  // word and the digits one by one.
  EXPECT_EQ(
      tnSentence("pay $99999999999999999999999 now"),
      "pay dollar nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine "
      "nine nine nine nine nine now");
}

TEST(TnSentenceTest, CBoundaryRules) {
  EXPECT_EQ(tp_tn_normalize(nullptr), nullptr);
  EXPECT_EQ(tp_tn_normalize_sentence(nullptr), nullptr);
  // \xC3 opens a two-byte UTF-8 sequence that never gets its second byte; \xED\xA0\x80 would
  // encode a surrogate, which UTF-8 forbids.
  EXPECT_EQ(tp_tn_normalize("bad \xC3"), nullptr);
  EXPECT_EQ(tp_tn_normalize_sentence("\xED\xA0\x80"), nullptr);
  EXPECT_EQ(tp_tn_fst(nullptr, "en"), nullptr);
  EXPECT_EQ(tp_tn_fst("$5", nullptr), nullptr);
  EXPECT_EQ(tp_tn_fst("$5", "\xC3"), nullptr);
  // The code has to match exactly: other case, a region suffix, a prefix or a longer word all give
  // null.
  for (const char* code : {"EN", "en-US", "e", "eng", "", "xx"})
    EXPECT_EQ(tp_tn_fst("$5", code), nullptr) << code;
  EXPECT_EQ(takeTn(tp_tn_fst("Lee paid $5", "en")), "Lee paid five dollars");
}

TEST(TnSentenceTest, ConcurrentCallsWhileRulesChange) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      tp_add_rule("dollars", i % 2 ? "bucks" : "USD");
      if (i % 5 == 0) tp_clear_rules();
    }
  });
  std::atomic<int> unexpected{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        // The expected text keeps "dollars" whichever rule is in force, so the changing rules must
        // not leak into this direction.
        if (tnSentence("Dr. Lee paid $4.50 on 3/14/2024") !=
            "doctor Lee paid four dollars fifty cents on march fourteenth twenty twenty four")
          ++unexpected;
        if (takeTn(tp_normalize_sentence("twenty five dollars")).empty()) ++unexpected;
      }
    });
  }
  // The readers are joined first so that the rules keep changing during their whole run. Only then
  // is stop set, without which the writer would never return, and the rules are cleared once
  // nothing can add another.
  for (auto& r : readers) r.join();
  stop = true;
  writer.join();
  tp_clear_rules();
  EXPECT_EQ(unexpected, 0);
}

}  // namespace
