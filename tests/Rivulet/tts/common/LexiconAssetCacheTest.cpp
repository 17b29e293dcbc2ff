/*
 * Writes small lexicon files into a temporary folder and checks which entries LexiconAssetCache
 * keeps, when it reads the file again, and what it reports on failure. The cache carries its
 * tables from one ensureLoaded call to the next, so within a test each expectation builds on the
 * files written and loaded before it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "Rivulet/tts/common/LexiconAssetCache.hpp"
#include "Rivulet/tts/common/TTSError.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using Tokens = std::vector<std::string>;
// There is no "k", "æ", "n" or "s" here, which is what removes "café" and "NASA" in the first
// test.
const std::set<std::string, std::less<>> kAllowed = {"h", "ə", "l", "oʊ", "w", "ɝ", "d"};

// Opening the stream truncates the file, so each call replaces the previous lexicon. The temporary
// stream closes at the end of the statement, so the text is written out before the next load.
void writeLexicon(const testing_support::TemporaryDirectory& folder, const std::string& json) {
  std::ofstream(folder / LexiconAssetCache::fileName) << json;
}

// Gives the error's payload, or an empty string if the load succeeded. Exceptions other than
// TTSError pass through and fail the test.
std::string failureOf(LexiconAssetCache& cache, const testing_support::TemporaryDirectory& folder) {
  try {
    cache.ensureLoaded(folder.path(), kAllowed);
  } catch (const TTSError& error) {
    EXPECT_EQ(error.kind(), TTSError::Kind::processingFailed);
    return error.payload();
  }
  return "";
}

TEST(LexiconAssetCacheTest, LoadsBothTablesAndDropsEntriesWithADisallowedTokenWhole) {
  testing_support::TemporaryDirectory folder;
  writeLexicon(folder, R"({"lower": {"hello": ["h", "ə", "l", "oʊ"], "world": ["w", "ɝ", "l", "d"],
                                     "café": ["k", "æ", "f", "eɪ"], "extra": ["h", "X"]},
                           "caseSensitive": {"Hello": ["h", "ə", "l", "oʊ"], "NASA": ["n", "æ", "s", "ə"]},
                           "ignored": 1})");
  LexiconAssetCache cache;
  EXPECT_TRUE(cache.lexicons().word.empty());
  cache.ensureLoaded(folder.path(), kAllowed);
  const auto lexicons = cache.lexicons();
  // An entry cut down inside ("extra" as just "h") would be a wrong pronunciation: it goes.
  EXPECT_EQ(lexicons.word,
            (LexiconAssetCache::Table{{"hello", {"h", "ə", "l", "oʊ"}}, {"world", {"w", "ɝ", "l", "d"}}}));
  // "Hello" and "hello" live in separate tables and do not replace each other.
  EXPECT_EQ(lexicons.caseSensitive, (LexiconAssetCache::Table{{"Hello", {"h", "ə", "l", "oʊ"}}}));

  // Loaded with a case-sensitive table: a later call changes nothing.
  writeLexicon(folder, R"({"lower": {"other": ["d"]}, "caseSensitive": {"X": ["d"]}})");
  // Reading again would leave the single entry "other"; two entries show that neither the new file
  // nor the new token set was used.
  cache.ensureLoaded(folder.path(), {"d"});
  EXPECT_EQ(cache.lexicons().word.size(), 2u);
}

TEST(LexiconAssetCacheTest, FailuresSayWhyAndKeepOrEmptyTheCacheAsFitting) {
  testing_support::TemporaryDirectory folder;
  LexiconAssetCache cache;
  EXPECT_EQ(failureOf(cache, folder), "Missing lexicon cache (expected us_lexicon_cache.json)");

  writeLexicon(folder, R"({"lower": {"x": ["Q"]}, "caseSensitive": {}})");
  // The file is well formed, but its one entry needs "Q", so filtering leaves both tables empty
  // and that counts as a failure.
  EXPECT_EQ(failureOf(cache, folder), "us_lexicon_cache.json had no entries within the allowed token set");

  // An empty case-sensitive table loads, and the next call reads and filters again.
  writeLexicon(folder, R"({"lower": {"hello": ["h", "ə", "l", "oʊ"]}, "caseSensitive": {}})");
  cache.ensureLoaded(folder.path(), kAllowed);
  EXPECT_EQ(cache.lexicons().word.size(), 1u);
  writeLexicon(folder, R"({"lower": {"hello": ["h"], "world": ["w"]}, "caseSensitive": {}})");
  // Going from one entry to two proves the second read, which the empty case-sensitive table
  // allows.
  cache.ensureLoaded(folder.path(), kAllowed);
  EXPECT_EQ(cache.lexicons().word.size(), 2u);

  // Nothing to load within the set: the loaded tables stay.
  writeLexicon(folder, R"({"lower": {}, "caseSensitive": {}})");
  EXPECT_FALSE(failureOf(cache, folder).empty());
  EXPECT_EQ(cache.lexicons().word.size(), 2u);

  // A malformed file empties the cache.
  for (const char* bad : {R"({"lower": {"a": ["h"]}})", R"({"lower": {"a": "h"}, "caseSensitive": {}})",
                          "not json", R"([1, 2])", R"({"lower": {"a": [1]}, "caseSensitive": {}})"}) {
    // Each round first loads one good entry, so there is something to lose. Its case-sensitive
    // table is empty on purpose: otherwise the next call would not read the bad file at all.
    writeLexicon(folder, R"({"lower": {"hello": ["h"]}, "caseSensitive": {}})");
    cache.ensureLoaded(folder.path(), kAllowed);
    ASSERT_EQ(cache.lexicons().word.size(), 1u);
    writeLexicon(folder, bad);
    // Only the prefix is compared, as the rest may differ between the kinds of bad file.
    EXPECT_EQ(failureOf(cache, folder).rfind("Failed to load lexicon cache: ", 0), 0u) << bad;
    EXPECT_TRUE(cache.lexicons().word.empty()) << bad;
  }
}

}  // namespace
}  // namespace rivulet
