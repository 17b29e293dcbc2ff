/*
 * Drives the library's C entry points for turning spoken text into written text, together with the
 * rule table that overrides them. Rules persist from call to call, so the fixture empties the
 * table around each test. Returned strings pass through take, which copies and frees them; a
 * missing result and an empty string are different outcomes and are checked apart. The last test
 * runs readers against a writer that keeps changing the rules.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "text_processing/tp.h"

namespace {

// Owns a library string for the length of one expectation.
std::optional<std::string> take(char* result) {
  if (!result) return std::nullopt;
  // The copy must come before the free, because result is invalid afterwards.
  std::string text(result);
  tp_free_string(result);
  return text;
}

class TpTest : public ::testing::Test {
 protected:
  void SetUp() override { tp_clear_rules(); }
  void TearDown() override { tp_clear_rules(); }
};

TEST_F(TpTest, NullAndInvalidUtf8GiveNoResult) {
  EXPECT_EQ(tp_normalize(nullptr), nullptr);
  EXPECT_EQ(tp_normalize_sentence(nullptr), nullptr);
  EXPECT_EQ(tp_normalize_sentence_with_options(nullptr, false, 0, false), nullptr);
  // \xC3 opens a two-byte sequence that the string ends before completing.
  EXPECT_EQ(tp_normalize("bad \xC3"), nullptr);
  // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 does not allow.
  EXPECT_EQ(tp_normalize_sentence("\xED\xA0\x80"), nullptr);

  tp_add_rule(nullptr, "x");
  tp_add_rule("x", nullptr);
  tp_add_rule("bad \xC3", "x");
  tp_add_rule("x", "bad \xC3");
  // Each of the four calls has one null or ill-formed argument, and none may leave an entry
  // behind.
  EXPECT_EQ(tp_rule_count(), 0u);
  EXPECT_FALSE(tp_remove_rule(nullptr));
  EXPECT_FALSE(tp_remove_rule("\xC3"));

  tp_free_string(nullptr);
  EXPECT_STREQ(tp_version(), "0.3.0");
  // Compares addresses, not text: both calls must return the same storage.
  EXPECT_EQ(tp_version(), tp_version());
}

TEST_F(TpTest, BlankSentencesGiveEmptyStringsAndWhiteSpaceCollapses) {
  EXPECT_EQ(take(tp_normalize_sentence("")), "");
  EXPECT_EQ(take(tp_normalize_sentence(" \t\n ")), "");
  EXPECT_EQ(take(tp_normalize_sentence("  a\tb \n c  ")), "a b c");
  EXPECT_EQ(take(tp_normalize("  as is  ")), "as is");
}

TEST_F(TpTest, TokensSplitOutOfAWordAreGluedBack) {
  // Marks join the word before them, but what followed the mark gets a space: "hello!world"
  // becomes "hello! world". Apostrophes and hyphens inside a word leave it whole.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"(twenty-five),", "(twenty-five),"}, {"don't", "don't"},
      {"hello!world", "hello! world"},      {"\"", "\""},
      {"a (b) c? [d]e", "a (b) c? [d] e"},  {"x\u2013y", "x\u2013 y"},
      {"\u00A7 12", "\u00A7 12"},
  };
  for (const auto& c : cases) EXPECT_EQ(take(tp_normalize_sentence(c.in)), c.out) << c.in;
}

TEST_F(TpTest, RulesAreCaseInsensitiveWholeSpansAndKeepTheirWrittenForm) {
  tp_add_rule("Foo Bar", "first");
  // The same key in another case replaces the first entry, so the count stays 1 and the later text
  // wins.
  tp_add_rule("foo bar", "FooBar Inc.");
  EXPECT_EQ(tp_rule_count(), 1u);

  EXPECT_EQ(take(tp_normalize_sentence("say FOO BAR now")), "say FooBar Inc. now");
  EXPECT_EQ(take(tp_normalize_sentence("(foo bar) is here")), "(FooBar Inc.) is here");
  EXPECT_EQ(take(tp_normalize_sentence("foobar and food bar")), "foobar and food bar");

  EXPECT_TRUE(tp_remove_rule("FOO bar"));
  EXPECT_FALSE(tp_remove_rule("foo bar"));
  EXPECT_EQ(tp_rule_count(), 0u);
}

TEST_F(TpTest, TheLongerOverlappingRuleWinsWhereItMatches) {
  tp_add_rule("sky", "SKY");
  tp_add_rule("blue sky", "Blue-Sky");
  // "sky" also matches inside "blue sky", but the two-word span takes it first; the second "sky"
  // falls to the shorter rule.
  EXPECT_EQ(take(tp_normalize_sentence("a blue sky and a grey sky")), "a Blue-Sky and a grey SKY");
}

TEST_F(TpTest, RulesThatNeverMatchInSentences) {
  tp_add_rule(" padded ", "X");
  tp_add_rule("pair  words", "Y");
  tp_add_rule("blank", "  ");
  // Spans are compared with single spaces between words, so a key with outer or doubled spaces
  // cannot equal one, and a blank replacement leaves the word standing.
  EXPECT_EQ(take(tp_normalize_sentence("padded pair  words blank")), "padded pair words blank");
  // The expression pipeline sees the whole trimmed text, double space included.
  EXPECT_EQ(take(tp_normalize("pair  words")), "Y");
  EXPECT_EQ(take(tp_normalize("blank")), "  ");
}

TEST_F(TpTest, SpanLimitOfOneTriesSingleTokensOnly) {
  tp_add_rule("a b", "AB");
  tp_add_rule("c", "C");
  EXPECT_EQ(take(tp_normalize_sentence_with_options("a b c", false, 1, false)), "a b C");
  // Zero does not mean a span of no tokens: the two-word rule matches again.
  EXPECT_EQ(take(tp_normalize_sentence_with_options("a b c", false, 0, false)), "AB C");
}

TEST_F(TpTest, ConcurrentCallsWhileRulesChange) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      tp_add_rule("alpha beta", i % 2 ? "AB" : "ab");
      // Between this removal and the next call "gamma" has no rule, so readers may see it
      // unreplaced.
      tp_remove_rule("gamma");
      tp_add_rule("gamma", "G");
      if (i % 7 == 0) tp_clear_rules();
    }
  });
  std::vector<std::thread> readers;
  std::atomic<int> unexpected{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        auto out = take(tp_normalize_sentence("x alpha beta gamma y paid twenty five dollars"));
        const std::string tail = " y paid $25";
        // Three states of "alpha beta" (AB, ab, no rule) times two of "gamma" give these six
        // texts. The tail uses no rule, so it must come out the same each time.
        const bool known = out == "x AB G" + tail || out == "x ab G" + tail ||
                           out == "x alpha beta G" + tail || out == "x AB gamma" + tail ||
                           out == "x ab gamma" + tail || out == "x alpha beta gamma" + tail;
        if (!known) ++unexpected;
      }
    });
  }
  for (auto& r : readers) r.join();
  // The writer loops until this is set, so joining it first would never return.
  stop = true;
  writer.join();
  EXPECT_EQ(unexpected, 0);
}

}  // namespace
