/*
 * Covers the text and collection helpers, from a string type that compares by UTF-16 code units to
 * globbing, batching, rounding, paths and sentence boundaries. BinaryDistinctString keeps two
 * views of one text: comparison, order and hash use the code units, while count, index and slice
 * work in whole characters. The tests pick inputs on which the two views disagree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unordered_map>

#include "Tallow/text/BinaryDistinctString.hpp"
#include "Tallow/util/Collections.hpp"
#include "Tallow/util/Glob.hpp"
#include "Tallow/util/SystemInfo.hpp"
#include "Tallow/util/TextHelpers.hpp"

namespace tallow {
namespace {

// Both display as the same letter: one is the single unit U+00E9, the other a plain e followed by
// the combining accent U+0301.
const BinaryDistinctString kPrecomposed("\u00E9");
const BinaryDistinctString kDecomposed("e\u0301");

TEST(BinaryDistinctStringTest, CanonicallyEquivalentTextsStayApart) {
  EXPECT_EQ(kPrecomposed.value(), u"\u00E9");
  EXPECT_EQ(kDecomposed.value(), u"e\u0301");
  EXPECT_NE(kPrecomposed, kDecomposed);
  EXPECT_NE(kPrecomposed.hash(), kDecomposed.hash());
  std::unordered_map<BinaryDistinctString, int, BinaryDistinctStringHash> map{{kPrecomposed, 1},
                                                                              {kDecomposed, 2}};
  EXPECT_EQ(map.size(), 2u);
  // The first code units decide: 0x65 for the plain e is below 0xE9.
  EXPECT_LT(kDecomposed, kPrecomposed);
  EXPECT_EQ(kPrecomposed.count(), 1);
  // Two code units but one character, because the combining accent belongs to the letter before
  // it.
  EXPECT_EQ(kDecomposed.count(), 1);
}

TEST(BinaryDistinctStringTest, OrdersByCodeUnits) {
  EXPECT_LT(BinaryDistinctString("Z"), BinaryDistinctString("a"));
  EXPECT_LT(BinaryDistinctString("ab"), BinaryDistinctString("abc"));
  EXPECT_LT(BinaryDistinctString(""), BinaryDistinctString("a"));
  // A surrogate pair sorts below U+E000..U+FFFF.
  EXPECT_LT(BinaryDistinctString("\U0001F600"), BinaryDistinctString("\uFF01"));
  const BinaryDistinctString emoji("\U0001F600");
  EXPECT_EQ(emoji.value().size(), 2u);
  EXPECT_EQ(emoji.count(), 1);
  ASSERT_EQ(emoji.characters().size(), 1u);
  EXPECT_EQ(emoji.characters()[0].bytes().size(), 2u);
}

TEST(BinaryDistinctStringTest, PrefixesSuffixesAndIndexes) {
  const BinaryDistinctString abc("abc");
  EXPECT_TRUE(abc.hasPrefix(""));
  EXPECT_FALSE(abc.hasSuffix("xabc"));
  EXPECT_TRUE(abc.hasSuffix("bc"));
  EXPECT_EQ(abc + BinaryDistinctString("d"), BinaryDistinctString("abcd"));
  EXPECT_EQ(abc.index(0, 3), 3);
  // The third argument is an upper bound for the result: 5 - 3 = 2 lies below 4 and is returned,
  // while 0 + 5 = 5 exceeds it and gives no value. Without a bound, leaving the text ends the
  // process; the position just past the end, 3 here, is still valid.
  EXPECT_EQ(abc.index(5, -3, 4), std::optional<std::int64_t>(2));
  EXPECT_EQ(abc.index(0, 5, 4), std::nullopt);
  EXPECT_DEATH(abc.index(0, 4), "Index out of bounds");
  EXPECT_DEATH(abc.index(0, -1), "Index out of bounds");
}

// The end of a slice is exclusive and may be left out. Starting at the length gives an empty
// string, while an end beyond it ends the process.
TEST(BinaryDistinctStringTest, Slicing) {
  const BinaryDistinctString abc("abc");
  EXPECT_EQ(abc.slice(0, 0), BinaryDistinctString(""));
  EXPECT_EQ(abc.slice(1, 3), BinaryDistinctString("bc"));
  EXPECT_EQ(abc.slice(3), BinaryDistinctString(""));
  EXPECT_DEATH(abc.slice(0, 4), "Index out of bounds");
  EXPECT_EQ(BinaryDistinctString("x\u00E9y").slice(1, 2).value(), u"\u00E9");
}

TEST(BinaryDistinctStringTest, CharacterDescriptionAndMerge) {
  EXPECT_EQ(BinaryDistinctCharacter(u"\u3042\t").description(),
            "BinaryDistinctCharacter('\u3042\t', bytes: [\"0x3042\", \"0x09\"])");
  std::unordered_map<BinaryDistinctString, int, BinaryDistinctStringHash> map{{"a", 1}};
  const std::unordered_map<std::string, int> other{{"a", 2}, {"b", 3}};
  // merging leaves its input alone and returns a new map, while merge changes the map in place.
  // For a key in both maps the function receives the current value first, then the incoming one; a
  // key found only in the other map is added as it is.
  auto kept = merging(map, other, [](int current, int) { return current; });
  EXPECT_EQ(kept.at("a"), 1);
  EXPECT_EQ(kept.at("b"), 3);
  merge(map, other, [](int, int incoming) { return incoming; });
  EXPECT_EQ(map.at("a"), 2);
}

// The star also matches slashes and leading dots, unlike in a shell, so "*.json" reaches into
// subfolders and "*" includes hidden names.
TEST(ExtensionsTest, GlobsCrossSlashesAndDots) {
  const std::vector<std::string> names{"config.json", "sub/config.json", "model.bin", ".hidden"};
  EXPECT_EQ(matching(names, "*.json"), (std::vector<std::string>{"config.json", "sub/config.json"}));
  EXPECT_EQ(matching(names, "*").size(), 4u);
  EXPECT_TRUE(matching({}, "*").empty());
}

// Ten items in fours give 4, 4 and 2: the last batch is short, not padded. The ordered set keeps
// the first of each duplicate, trimming stops at the given number of characters, and halves round
// away from zero, so -2.5 becomes -3.
TEST(ExtensionsTest, BatchingDedupTrimRound) {
  std::vector<int> ten(10);
  const auto slices = batched(ten, 4);
  ASSERT_EQ(slices.size(), 3u);
  EXPECT_EQ(slices[2].size(), 2u);
  EXPECT_TRUE(batched(std::vector<int>{}, 4).empty());
  EXPECT_EQ(orderedSet(std::vector<std::string>{"b", "a", "b", "c", "a"}),
            (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(trimmingFromEnd("a//", "/", 1), "a/");
  EXPECT_EQ(trimmingFromEnd("abc", "/", 3), "abc");
  EXPECT_EQ(rounded(2.5f, 0), 3.0f);
  EXPECT_EQ(rounded(-2.5f, 0), -3.0f);
  EXPECT_EQ(rounded(1.2345f, 2), 1.23f);
}

TEST(ExtensionsTest, AbsolutePaths) {
  EXPECT_EQ(resolveAbsolutePath("/etc/x"), "/etc/x");
  // Needs HOME to be set, since a std::string cannot be built from a null pointer.
  EXPECT_EQ(resolveAbsolutePath("~"), std::string(std::getenv("HOME")));
  EXPECT_EQ(resolveAbsolutePath("name"), (std::filesystem::current_path() / "name").string());
  EXPECT_FALSE(SystemInfo::threads().empty());
}

TEST(ExtensionsTest, LastNaturalBoundary) {
  const auto words = [](const std::string& text) {
    std::vector<int> out;
    bool inWord = false;
    for (char c : text) {
      if (c != ' ' && !inWord) out.push_back(1);
      inWord = c != ' ';
    }
    return out;
  };
  // A sentence end is preferred and may be followed by a closing quote; the unfinished rest after
  // it is cut off, but the space stays. A comma serves when there is no sentence end, and only
  // with a space or the end of the text behind it, so "alpha,beta" has no boundary. "alpha beta,"
  // has two words and fails when 10 are asked for.
  EXPECT_EQ(lastNaturalBoundary("One two. Three four.", 1, words), "One two. Three four.");
  EXPECT_EQ(lastNaturalBoundary("One two. Three four", 1, words), "One two. ");
  EXPECT_EQ(lastNaturalBoundary("He said \"stop.\"", 1, words), "He said \"stop.\"");
  EXPECT_EQ(lastNaturalBoundary("alpha beta,", 10, words), std::nullopt);
  EXPECT_EQ(lastNaturalBoundary("alpha, beta gamma", 1, words), "alpha,");
  EXPECT_EQ(lastNaturalBoundary("alpha,beta", 1, words), std::nullopt);
  EXPECT_EQ(lastNaturalBoundary("", 0, words), std::nullopt);
}

}  // namespace
}  // namespace tallow
