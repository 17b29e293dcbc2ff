/*
 * Checks how per-language grammars are loaded and kept, by handing LanguageGrammars a member
 * source that counts reads and can damage one member. The tests call get or normalize, then
 * compare the counts to show that loading waits for the first use, happens once even across
 * threads, and is not retried after a failure. The rest covers language lookup and the piecewise
 * reading of long texts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/LogCapture.hpp"
#include "text_processing/src/fst/EmbeddedGrammars.hpp"
#include "text_processing/src/fst/LanguageGrammars.hpp"

namespace text_processing::fst {
namespace {

// The embedded members, counting every read; `damaged` names a member served as junk.
class CountingSource {
 public:
  explicit CountingSource(std::string damaged = {}) : damaged_(std::move(damaged)) {}

  LanguageGrammars::MemberSource source() {
    // The lambda keeps `this`, so a CountingSource must outlive the LanguageGrammars it feeds; the
    // tests declare it first, so it is destroyed last.
    return [this](std::string_view name) -> std::span<const std::uint8_t> {
      std::lock_guard lock(mutex_);
      ++reads_[std::string(name)];
      if (name == damaged_) return {junk_, sizeof(junk_)};
      return embeddedMember(name);
    };
  }

  std::map<std::string, int> reads() const {
    // Copies the map under the lock, so a caller compares a snapshot that later reads cannot
    // change.
    std::lock_guard lock(mutex_);
    return reads_;
  }

 private:
  std::string damaged_;
  // Static storage keeps the returned span valid after the lambda ends.
  static constexpr std::uint8_t junk_[] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3};
  mutable std::mutex mutex_;
  std::map<std::string, int> reads_;
};

TEST(LanguageGrammarsTest, OnlyTheLanguageAskedForIsLoadedAndOnlyOnce) {
  CountingSource counting;
  LanguageGrammars grammars(counting.source());
  ASSERT_TRUE(grammars.get(*findLanguage("fr")));
  EXPECT_EQ(counting.reads(), (std::map<std::string, int>{{"fr_classify.fst", 1}, {"fr_verbalize.fst", 1}}));
  ASSERT_TRUE(grammars.get(*findLanguage("en")));
  ASSERT_TRUE(grammars.get(*findLanguage("en")));
  // Two French members plus three English ones make five names; the second English get adds none.
  EXPECT_EQ(counting.reads().size(), 5u);
  EXPECT_EQ(counting.reads().at("en_postprocess.fst"), 1);
}

TEST(LanguageGrammarsTest, RacingFirstUsersLoadOnceAndShareTheResult) {
  CountingSource counting;
  LanguageGrammars grammars(counting.source());
  const LanguageInfo spanish = *findLanguage("es");
  std::vector<std::string> results(8);
  std::vector<const void*> classify(8);
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Captures `i` by value and writes only its own slot of vectors sized beforehand, so the
    // results need no lock.
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      classify[i] = grammars.get(spanish)->classify;
      results[i] = grammars.normalize(spanish, "Tengo 21 €").value_or("<none>");
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(counting.reads(), (std::map<std::string, int>{{"es_classify.fst", 1}, {"es_verbalize.fst", 1}}));
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i], "Tengo veintiún euros");
    EXPECT_EQ(classify[i], classify[0]);
  }
}

TEST(LanguageGrammarsTest, ADamagedMemberMakesItsLanguageUnavailableWithOneLogLine) {
  testing_support::LogCapture log;
  CountingSource counting("de_verbalize.fst");
  LanguageGrammars grammars(counting.source());
  const LanguageInfo german = *findLanguage("de");
  EXPECT_EQ(grammars.normalize(german, "5 Äpfel"), std::nullopt);
  // The second call fails too, yet the count stays at 1: the failure is remembered.
  EXPECT_EQ(grammars.normalize(german, "6 Äpfel"), std::nullopt);
  EXPECT_EQ(counting.reads().at("de_verbalize.fst"), 1);
  const auto messages = log.messages("grammars");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("de_verbalize.fst: bundled grammar is valid gzip"), std::string::npos)
      << messages[0];
  // Other languages are unaffected.
  EXPECT_EQ(grammars.normalize(*findLanguage("fr"), "5 pommes"), "cinq pommes");
}

TEST(LanguageGrammarsTest, FindsExactlyTheSevenCodes) {
  for (const char* code : {"en", "zh", "ja", "fr", "es", "de", "hi"}) EXPECT_TRUE(findLanguage(code)) << code;
  // Matching is by the whole code: another case, a region suffix, a prefix or an extra letter
  // fails.
  for (const char* code : {"EN", "en-US", "e", "", "pt", "enx"}) EXPECT_FALSE(findLanguage(code)) << code;
  EXPECT_EQ(findLanguage("zh")->joiner, "");
  EXPECT_EQ(findLanguage("hi")->joiner, " ");
}

}  // namespace
}  // namespace text_processing::fst

namespace text_processing::fst {
namespace {

TEST(LanguageGrammarsTest, LongTextsAreReadInPiecesCutAtWhiteSpace) {
  LanguageGrammars grammars(embeddedMember);
  const LanguageInfo english = *findLanguage("en");
  std::string written, spoken;
  for (int i = 0; i < 2000; ++i) {
    // 17 characters repeated 2000 times give 34,000; the final space has no counterpart in the
    // expected text.
    written += "I have 5 apples. ";
    spoken += std::string(i ? " " : "") + "I have five apples.";
  }
  EXPECT_EQ(grammars.normalize(english, written), spoken);
  // One giant word is cut between characters and glued back unchanged.
  std::string word;
  // Each "é" takes two bytes in UTF-8, so a cut at an arbitrary byte could split one.
  for (int i = 0; i < 3000; ++i) word += "é";
  EXPECT_EQ(grammars.normalize(english, word), word);
}

}  // namespace
}  // namespace text_processing::fst
