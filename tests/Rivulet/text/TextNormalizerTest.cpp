/*
 * These tests run TextNormalizer over two kinds of tagger: a scripted one for the masking rules,
 * and link-grammar's dictionary for real English. A word the tagger calls a content word is hidden
 * while spoken marks and numbers are rewritten, then put back in its place. The scripted tagger
 * also records the offsets it is asked about, which shows when tagging happens and when it is
 * skipped. Rules are shared by the whole process, so the fixture clears them around each of its
 * tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Rivulet/text/LinkGrammarTagger.hpp"
#include "Rivulet/text/TextNormalizer.hpp"

namespace rivulet {
namespace {

// Answers from a script: the words it calls content words, and every offset it was asked.
class ScriptedTagger final : public LexicalClassTagger {
 public:
  explicit ScriptedTagger(std::set<std::string> contentWords) : contentWords_(std::move(contentWords)) {}

  // The word is read from the offset up to the next space, so punctuation glued to it counts as
  // part of it. In "dotted dot and dot", offset 7 finds the space at 10 and looks up "dot". The
  // lookup is case-sensitive, which is why the fixture lists both "dot" and "Dot". The offset must
  // not lie past the end of the text, or substr throws.
  bool isContentWord(std::string_view text, std::size_t offset) const override {
    std::lock_guard guard(lock_);
    asked_.push_back(offset);
    const auto end = text.find(' ', offset);
    return contentWords_.contains(
        std::string(text.substr(offset, end == std::string_view::npos ? end : end - offset)));
  }

  std::vector<std::size_t> asked() const {
    std::lock_guard guard(lock_);
    return asked_;
  }

 private:
  std::set<std::string> contentWords_;
  // The lock and the record are mutable because isContentWord is const, yet has to note each
  // question.
  mutable std::mutex lock_;
  mutable std::vector<std::size_t> asked_;
};

class TextNormalizerTest : public ::testing::Test {
 protected:
  // Clearing goes through the shared instance even though one test adds its rule through
  // normalizer_. That works because rules are kept in one table for the process; a rule left
  // behind would change the results of later tests.
  void SetUp() override { TextNormalizer::shared().clearRules(); }
  void TearDown() override { TextNormalizer::shared().clearRules(); }

  // Declared before normalizer_, since members are built in declaration order and normalizer_ is
  // given this pointer. The test keeps its own handle to read the recorded offsets.
  std::shared_ptr<ScriptedTagger> tagger_ =
      std::make_shared<ScriptedTagger>(std::set<std::string>{"period", "dash", "dot", "Dot"});
  TextNormalizer normalizer_{tagger_};
  // With an empty word set no word is a content word, so nothing is hidden and this instance shows
  // what the rewriting does without masking.
  TextNormalizer unmasked_{std::make_shared<ScriptedTagger>(std::set<std::string>{})};
};

TEST_F(TextNormalizerTest, ContentWordsAreHiddenFromThePunctuationParserAndPutBack) {
  EXPECT_EQ(normalizer_.normalizeSentence("the period of growth was remarkable"),
            "the period of growth was remarkable");
  EXPECT_EQ(normalizer_.normalizeSentence("the dash between them"), "the dash between them");
  EXPECT_EQ(normalizer_.normalizeSentence("I paid five dollars for the Dot"), "I paid $5 for the Dot");
  // The overload that takes a number masks content words as well.
  EXPECT_EQ(normalizer_.normalizeSentence("the period of growth", 4), "the period of growth");
  // Without masking the library writes the marks.
  EXPECT_EQ(unmasked_.normalizeSentence("the period of growth was remarkable"),
            "the. of growth was remarkable");
  EXPECT_EQ(unmasked_.normalizeSentence("I am done period"), "I am done.");
}

TEST_F(TextNormalizerTest, AResultKeepsItsFieldsAndLosesItsMetricsOnlyWhenItsTextChanges) {
  ASRResult result;
  result.confidence = 0.75f;
  result.duration = 2.5;
  result.processingTime = 0.125;
  result.tokenTimings = std::vector<TokenTiming>{TokenTiming{"\u2581five", 7, 0.0, 0.5, 0.9f}};
  result.performanceMetrics = ASRPerformanceMetrics{0.01, 0.02, 0.03, 0.06, 41.5f, 120.0f, std::nullopt};
  result.ctcDetectedTerms = std::vector<std::string>{"Quedra"};
  // Present but empty, which differs from an absent optional; the comparison below would notice
  // one turning into the other.
  result.ctcAppliedTerms = std::vector<std::string>{};

  result.text = "the period of growth";
  EXPECT_EQ(normalizer_.normalize(result), result);  // unchanged text: metrics kept

  result.text = "I paid five dollars";
  // A full copy of the input, so only the two fields assigned next may differ in the result.
  ASRResult expected = result;
  expected.text = "I paid $5";
  expected.performanceMetrics = std::nullopt;
  EXPECT_EQ(normalizer_.normalize(result), expected);
}

TEST_F(TextNormalizerTest, OnlyTextsWithAnAmbiguousWordOfTwoOrMoreWordsAreTagged) {
  // The script calls "period" a content word, but a text of one word is not put to the tagger, so
  // it becomes the mark.
  EXPECT_EQ(normalizer_.normalizeSentence("period"), ".");
  EXPECT_EQ(normalizer_.normalizeSentence("twenty  five apples"), "25 apples");
  EXPECT_TRUE(tagger_->asked().empty());
  // A text with an ambiguous word is rebuilt from its words.
  EXPECT_EQ(normalizer_.normalizeSentence("  the  period  of growth "), "the period of growth");
}

TEST_F(TextNormalizerTest, EachOccurrenceIsTaggedAtItsOwnPosition) {
  EXPECT_EQ(normalizer_.normalizeSentence("dotted dot and dot"), "dotted dot and dot");
  // "dotted" merely starts with an ambiguous word and is not asked about. The two whole words
  // start at 7 and 15, and the second is not looked up at the first one's offset.
  EXPECT_EQ(tagger_->asked(), (std::vector<std::size_t>{7, 15}));
}

TEST_F(TextNormalizerTest, PrivateUseCharactersOfTheInputComeBackIntact) {
  // Whatever stands in for a hidden word must stay distinguishable from private-use characters
  // that were already in the input.
  const std::string text = "\uE000 and \uE001 mark the period of growth";
  EXPECT_EQ(normalizer_.normalizeSentence(text), text);
  EXPECT_EQ(normalizer_.normalizeSentence("\uE000 costs five dollars"), "\uE000 costs $5");
}

// Hundreds of hidden words, some beside private-use characters of the input and some that
// the numbers around them are read into, each come back in their own place.
TEST_F(TextNormalizerTest, ManyHiddenWordsComeBackInPlace) {
  const std::string privateUse[] = {"\uE000", "\uE001", "\uE002", "\uE003"};
  std::string text, expected;
  for (int i = 0; i < 300; ++i) {
    const std::string word = i % 3 == 0 ? "period" : i % 3 == 1 ? "dash" : "Dot";
    text += "the " + word + " " + privateUse[i % 4] + " five dollars ";
    expected += "the " + word + " " + privateUse[i % 4] + " $5 ";
  }
  // A closing word keeps the text from ending in a space, which rebuilding from words would drop.
  text += "end";
  expected += "end";
  EXPECT_EQ(normalizer_.normalizeSentence(text), expected);
}

TEST_F(TextNormalizerTest, ARuleHoldingAnAmbiguousWordStillApplies) {
  // "dash" is a content word in the script, so hiding it unconditionally would keep this rule from
  // matching.
  normalizer_.addRule("dash board", "dashboard");
  EXPECT_EQ(normalizer_.normalizeSentence("open the dash board now"), "open the dashboard now");
  // The rule matches whatever the case and keeps the brackets around it, while the later lone
  // "dash" is still protected from becoming a mark.
  EXPECT_EQ(normalizer_.normalizeSentence("the (Dash Board) and the dash"), "the (dashboard) and the dash");
}

TEST_F(TextNormalizerTest, RuleMembersReachTheProcessWideTable) {
  auto& normalizer = TextNormalizer::shared();
  EXPECT_EQ(&normalizer, &TextNormalizer::shared());
  normalizer.addRule("Quedra App", "Quedra");
  normalizer.addRule("quedra app", "QUEDRA");
  // Both spellings are one key when case is ignored, so the second call replaces the first rule
  // and its output wins.
  EXPECT_EQ(normalizer.ruleCount(), 1);
  EXPECT_EQ(normalizer.normalizeSentence("open quedra app now"), "open QUEDRA now");
  EXPECT_TRUE(normalizer.removeRule("QUEDRA APP"));
  // Removal ignores case too, so the rule is already gone and the second call reports false.
  EXPECT_FALSE(normalizer.removeRule("quedra app"));
  normalizer.clearRules();
  EXPECT_EQ(normalizer.ruleCount(), 0);
}

TEST_F(TextNormalizerTest, NoResultFallsBackToTheInput) {
  auto& normalizer = TextNormalizer::shared();
  // 0xC3 opens a two-byte UTF-8 sequence, but a space follows it, so the text is not valid UTF-8
  // and comes back unchanged.
  const std::string invalid = "bad \xC3 byte";
  EXPECT_EQ(normalizer.normalizeSentence(invalid), invalid);
  EXPECT_EQ(normalizer.normalize(invalid), invalid);
  // tnNormalize takes its input as one expression; a title followed by a name is not one, so the
  // input is returned.
  EXPECT_EQ(normalizer.tnNormalize("Dr. Smith"), "Dr. Smith");
  EXPECT_EQ(normalizer.normalize("twenty five dollars"), "$25");
  EXPECT_EQ(normalizer.version(), "0.3.0");
  EXPECT_TRUE(normalizer.isNativeAvailable());
  // The C interface reads up to the first NUL.
  EXPECT_EQ(normalizer.normalizeSentence(std::string("five\0six", 8)), "5");
}

// The shared instance answers with link-grammar's English dictionary.
TEST(LinkGrammarTaggerTest, TellsOrdinaryWordsFromSpokenMarks) {
  const LinkGrammarTagger tagger;
  struct Case {
    const char* text;
    const char* word;
    bool content;
  } cases[] = {
      {"the period of growth was remarkable", "period", true},
      {"he made a dash for the door", "dash", true},
      {"compute the dot product", "dot", true},
      {"I want to dash off a note", "dash", true},
      {"I am done period", "period", false},
      {"visit example dot com", "dot", false},
      {"note colon the meeting moved", "colon", false},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    EXPECT_EQ(tagger.isContentWord(text, text.find(c.word)), c.content) << c.text;
  }
  // The offset lies far beyond the 10 characters of the text, and the answer is false instead of
  // an exception.
  EXPECT_FALSE(tagger.isContentWord("the period", 99));
}

// The parse reads the five words on each side of the asked word within its sentence: deep
// inside a long text without sentence ends, or beside sentence ends, the answer is the one
// for those words alone.
TEST(LinkGrammarTaggerTest, AWordIsReadWithinFiveWordsOfItsSentence) {
  const LinkGrammarTagger tagger;
  std::string filler;
  for (int i = 0; i < 400; ++i) filler += "we walked home and ";
  const struct {
    std::string text, excerpt;
  } cases[] = {
      {filler + "the period of growth was remarkable " + filler,
       "walked home and the period of growth was remarkable we walked"},
      {filler + "so I am done period", "and so I am done period"},
      {filler + "Stop. the period of growth. " + filler, "the period of growth"},
      // A mark glued to the word does not end its sentence.
      {"Green trees. I am done period. Blue skies", "I am done period. Blue skies"},
  };
  for (const auto& c : cases) {
    const bool alone = tagger.isContentWord(c.excerpt, c.excerpt.find("period"));
    EXPECT_EQ(tagger.isContentWord(c.text, c.text.find("period")), alone) << c.excerpt;
  }
  // The loop only compares two answers with each other, so a tagger that said false to everything
  // would pass it; this pins one of them to true.
  EXPECT_TRUE(tagger.isContentWord(cases[0].excerpt, cases[0].excerpt.find("period")));
}

TEST(LinkGrammarTaggerTest, SharedNormalizerFromManyThreads) {
  auto& normalizer = TextNormalizer::shared();
  const std::vector<std::pair<std::string, std::string>> cases{
      {"send it to john dot smith at example dot com", "send it to john.smith@example.com"},
      {"the period of growth was remarkable", "the period of growth was remarkable"},
      {"hello comma how are you period", "hello, how are you."},
      {"I paid twenty five dollars", "I paid $25"},
  };
  std::vector<std::thread> threads;
  // Each thread writes only its own slot and the vector never grows while they run, so the counts
  // need no lock. They are read after the joins.
  std::vector<int> wrong(6, 0);
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 8; ++i) {
        // Starting at t staggers the threads over different sentences, and eight rounds take each
        // thread through the four cases twice.
        const auto& [spoken, written] = cases[(t + i) % cases.size()];
        if (normalizer.normalizeSentence(spoken) != written) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::count(wrong.begin(), wrong.end(), 0), 6);
}

}  // namespace
}  // namespace rivulet
