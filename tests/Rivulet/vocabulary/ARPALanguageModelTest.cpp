/*
 * Checks how ARPALanguageModel reads ARPA text and scores words from it. Each test passes a small
 * file through loadText and then looks at the unigram and bigram tables, the score, the log or the
 * error. Three outcomes are kept apart: malformed lines are logged and skipped, non-finite values
 * and text that is not UTF-8 stop the load with a line number, and sections beyond bigrams are
 * passed over.
 */
#include <gtest/gtest.h>

#include <string>

#include "Rivulet/vocabulary/ARPALanguageModel.hpp"
#include "Rivulet/vocabulary/VocabularyError.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

// ARPA files hold base-10 logarithms and the model keeps natural ones, so expected scores are
// written as the file's number times this factor: -1 becomes -2.3025851.
constexpr float kLn10 = ARPALanguageModel::log10ToNat;

class ARPALanguageModelTest : public ::testing::Test {
 protected:
  // Rewrites the same file on each call, so a test may load several texts in turn. GoogleTest
  // builds a new fixture, and with it a new folder, for each test.
  ARPALanguageModel loadText(const std::string& text) {
    const auto file = folder_ / "model.arpa";
    testing_support::writeFile(file, text);
    return ARPALanguageModel::load(file);
  }
  testing_support::TemporaryDirectory folder_;
};

TEST_F(ARPALanguageModelTest, ScoresBigramsThenBackOffThenUnknown) {
  const auto model = loadText(
      "\\data\\\nngram 1=3\nngram 2=1\n\n\\1-grams:\n-1\ta\t-0.5\n-2\tb\n-3\tc\tjunk\n\n"
      "\\2-grams:\n-0.25\ta\tb\t-9\n\n\\3-grams:\n-0.1\ta\tb\tc\n\\end\\\n-1\tlate\n");
  EXPECT_FLOAT_EQ(model.unigrams.at("a").logProb, -2.3025851f);
  EXPECT_FLOAT_EQ(model.unigrams.at("a").backoff, -1.1512926f);
  EXPECT_EQ(model.unigrams.at("c").backoff, 0.0f);  // an unparsable back-off counts as 0
  EXPECT_FALSE(model.unigrams.contains("late"));    // after \end\ nothing is read
  EXPECT_EQ(model.bigrams.size(), 1u);              // the trigram section is read past

  // A known pair uses the bigram alone. For "c" after "a" there is none, so the back-off of "a" is
  // added to the unigram of "c": -0.5 + -3 = -3.5, about -8.06 after conversion. An unknown word
  // takes unkLogProb in place of the unigram but still pays that back-off; an unknown previous
  // word adds nothing.
  const struct {
    std::string word;
    std::optional<std::string> previous;
    float score;
  } cases[] = {
      {"b", "a", -0.25f * kLn10},
      {"c", "a", -0.5f * kLn10 + -3 * kLn10},
      {"zz", "a", -0.5f * kLn10 + ARPALanguageModel::unkLogProb},
      {"b", std::nullopt, -2 * kLn10},
      {"b", "unknown", -2 * kLn10},
      {"B", std::nullopt, ARPALanguageModel::unkLogProb},  // words are case-sensitive
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(model.score(c.word, c.previous), c.score) << c.word;
}

TEST_F(ARPALanguageModelTest, LinesAreTrimmedAndMalformedOnesLogged) {
  testing_support::LogCapture log;
  // Fields are separated by tabs, so "-1 spaced" is one field and malformed. Trimming removes the
  // carriage returns, the spaces after the section header and the outer tabs around "tabbed".
  const auto model =
      loadText("\\1-grams:   \r\n-1\tcrlf\r\n-1 spaced\n\t-1\ttabbed\t\nnot-a-number\tx\n-1\tlast");
  EXPECT_TRUE(model.unigrams.contains("crlf"));
  EXPECT_TRUE(model.unigrams.contains("tabbed"));
  EXPECT_TRUE(model.unigrams.contains("last"));  // the last line needs no line break
  EXPECT_EQ(model.unigrams.size(), 3u);
  EXPECT_EQ(log.messages("ARPALanguageModel"),
            (std::vector<std::string>{"Skipping malformed ARPA line: -1 spaced",
                                      "Skipping malformed ARPA line: not-a-number\tx"}));
}

TEST_F(ARPALanguageModelTest, LinesLongerThanAChunk) {
  // A word this long must come out whole, and the short line after it must still be found where
  // the long one ends.
  const std::string longWord(70000, 'w');
  const auto model = loadText("\\1-grams:\n-1\t" + longWord + "\n-1\tok\n");
  EXPECT_TRUE(model.unigrams.contains(longWord));
  EXPECT_TRUE(model.unigrams.contains("ok"));
  // An empty file loads as a model without words, which gives any word the unknown score.
  EXPECT_FLOAT_EQ(loadText("").score("x", std::nullopt), -23.026f);
}

// A value no probability has would make a word score NaN, and a line that is not text
// leaves the rest of the file unknown: both are refused with their line, never half read.
TEST_F(ARPALanguageModelTest, RefusesValuesThatAreNotFiniteAndLinesThatAreNotText) {
  // Four lines of header and one good entry come first, so a bad line is number 6. Cases that
  // bring a section header or a further good line of their own put the bad one at 7.
  const std::string head = "\\data\\\nngram 1=2\n\n\\1-grams:\n-1\tok\n";  // data at line 5
  const struct {
    std::string line;
    std::size_t number;
    std::string reason;
  } cases[] = {
      {"nan\tx", 6, "log-probability \"nan\" is not a finite number"},
      {"-inf\tx", 6, "log-probability \"-inf\""},
      {"1e999\tx", 6, "log-probability \"1e999\""},
      {"-1\tx\tinf", 6, "back-off \"inf\" is not a finite number"},
      {"-1\tbad\xFF", 6, "not UTF-8"},
      {"\\2-grams:\n-1\ta\tb\tnan", 7, "back-off \"nan\""},
      {"\\2-grams:\n-1e40\ta\tb", 7, "log-probability \"-1e40\""},  // beyond a float
      {"-1\tlast\n\x80", 7, "not UTF-8"},                           // a lone continuation byte
  };
  for (const auto& c : cases) {
    try {
      // The good line after the bad one shows that the load stops with an error even where reading
      // could have gone on.
      loadText(head + c.line + "\n-1\tafter\n");
      ADD_FAILURE() << "loaded " << c.line;
    } catch (const VocabularyError& error) {
      EXPECT_EQ(error.kind(), VocabularyError::Kind::languageModelMalformed) << c.line;
      const std::string message = error.what();
      const std::string start = "ARPA file " + (folder_ / "model.arpa").string() + " is malformed at line " +
                                std::to_string(c.number);
      // rfind with position 0 matches only at the very start, so the path and line number must
      // open the message; the reason may stand anywhere in it.
      EXPECT_EQ(message.rfind(start, 0), 0u) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
  // Far-out values in a section nothing reads stay harmless, as does a tiny one.
  const auto model = loadText(head + "-1e-50\ttiny\n\\3-grams:\nnan\ta\tb\tc\n");
  EXPECT_EQ(model.unigrams.at("tiny").logProb, 0.0f);
}

TEST_F(ARPALanguageModelTest, UnopenableFileNamesItsPath) {
  try {
    ARPALanguageModel::load(folder_ / "missing.arpa");
    FAIL();
  } catch (const VocabularyError& error) {
    // A file that cannot be opened has its own error kind, so callers can tell it from one with
    // bad content.
    EXPECT_EQ(error.kind(), VocabularyError::Kind::languageModelUnreadable);
    EXPECT_EQ(std::string(error.what()), "Cannot open ARPA file: " + (folder_ / "missing.arpa").string());
  }
}

}  // namespace
}  // namespace rivulet
