// The sentence pipeline skips most parsers for spans with a word outside their vocabulary.
// This checks that the shortcut never changes an answer: every sub-span of phrases that the
// parsers read, alone and mixed with ordinary words and marks, gets the same candidate with
// and without it.
#include <gtest/gtest.h>

#include "text_processing/src/Pipeline.hpp"
#include "text_processing/src/Pretoken.hpp"
#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Vocabulary.hpp"

namespace text_processing {
namespace {

// Each phrase is expanded into its runs of words, and each run into 14 spans: itself, six ordinary
// words on either side, and one with a comma. A four-word phrase has 10 runs and so adds 140
// spans, each compared under both aviation settings.
const std::vector<std::string> kPhrases{
    "two million five hundred thousand and one",
    "negative twelve point five",
    "minus oh seven",
    "a hundred and five",
    "twenty first of june",
    "the fifth of May twenty twenty four",
    "first quarter of nineteen ninety nine",
    "five hundred b c",
    "nineteen eighty a d",
    "the nineteen eighties",
    "May twenty five twenty twenty",
    "half past three in the afternoon",
    "quarter to twelve p m",
    "ten minutes to five a m g m t",
    "five o'clock in the morning",
    "Call at ten to five p m EST",
    "five thirty pm",
    "twelve oh five am",
    "twenty five dollars and fifty cents",
    "five united states dollars and ten cents",
    "one point five billion yuan",
    "three trillion won",
    "point five dollars",
    "five dollars fifty",
    "sixty miles per hour",
    "five kilograms force per square centimeter",
    "ten square feet",
    "three cubic centimeters",
    "five per square meter",
    "ten kilometers per liter",
    "ten gigabits per second",
    "minus five degrees celsius",
    "two point five kilo watt hours",
    "fifty percent",
    "five c c",
    "s and p five hundred",
    "l g a eleven fifty",
    "p c i e x eight",
    "cat five e",
    "c u d n n",
    "r t x",
    "for example doctor",
    "mister misses saint",
    "exclamation point question mark",
    "open parenthesis close bracket left brace",
    "double quote single quote back slash forward slash",
    "at sign hash percent plus equals tilde",
    "underscore pipe ellipsis ampersand asterisk",
    "first dot last at example dot com",
    "w w w dot example dot com",
    "h t t p s colon slash slash example dot org",
    "second hundredth thousandth",
    "fivethousand ninegmt twenties",
    "one lakh two crore",
};

const std::vector<std::string> kOrdinary{"hello", "we", "met,", "(today)", "x7", "don't"};

// Returns the contiguous runs ordered by their start, repeats included: "five c c" gives "five",
// "five c", "five c c", "c", "c c", "c".
std::vector<std::string> spansOf(const std::string& phrase) {
  const auto words = text::words(phrase);
  std::vector<std::string> spans;
  for (std::size_t begin = 0; begin < words.size(); ++begin) {
    // end is exclusive, so it starts one past begin to avoid empty runs and may equal the word
    // count.
    for (std::size_t end = begin + 1; end <= words.size(); ++end)
      spans.push_back(text::join(words, begin, end));
  }
  return spans;
}

// One unknown token is enough for false; a span without tokens would give true.
bool everyTokenKnown(const std::string& span) {
  for (const auto& token : pretokenize(span)) {
    // Tokens are lowered first because the vocabulary is asked in lower case, while phrases hold
    // words such as "May" and "EST".
    if (!itn::en::vocabulary::isKnownToken(text::lower(token.text))) return false;
  }
  return true;
}

// Folds text and priority into one string, so a difference in either fails the comparison and
// shows up in the message. No candidate stays distinct from a candidate with empty text.
std::optional<std::string> written(const std::optional<SpanCandidate>& candidate) {
  if (!candidate) return std::nullopt;
  return candidate->text + "/" + std::to_string(candidate->priority);
}

TEST(VocabularyTest, SkippingParsersForOrdinaryWordsChangesNoAnswer) {
  std::vector<std::string> spans;
  for (const auto& phrase : kPhrases) {
    for (const auto& span : spansOf(phrase)) {
      spans.push_back(span);
      for (const auto& word : kOrdinary) {
        spans.push_back(word + " " + span);
        spans.push_back(span + " " + word);
      }
      spans.push_back(span + ",");
    }
  }
  int skipped = 0;
  for (const auto& span : spans) {
    const bool known = everyTokenKnown(span);
    skipped += known ? 0 : 1;
    for (bool aviation : {false, true}) {
      // The last argument tells the cascade whether all tokens are known. Passing true on the
      // right gives the answer without the shortcut. When known is true the two calls are
      // identical, so only the spans counted in skipped put the shortcut to the test.
      EXPECT_EQ(written(sentenceCascade(span, aviation, known)),
                written(sentenceCascade(span, aviation, true)))
          << "\"" << span << "\"";
    }
  }
  // With no unknown span, the loop above would have compared equal calls only and proved nothing.
  EXPECT_GT(skipped, 0);
}

TEST(VocabularyTest, KnownTokens) {
  // "o", "'" and "clock" must each be known, being the pieces of "o'clock". "ninegmt" is a number
  // glued to a zone and counts as one token.
  for (const char* token :
       {"twenty", "dollars", "kilometers", "celsius", "o", "'", "clock", "may", "ninegmt", "gmt"}) {
    EXPECT_TRUE(itn::en::vocabulary::isKnownToken(token)) << token;
  }
  // Gluing is not accepted in general: "twentyfive" is unknown although "twenty" is known. The
  // comma is unknown too, so a comma token alone makes everyTokenKnown return false.
  for (const char* token : {"hello", "apples", ",", "twentyfive", "bestow"}) {
    EXPECT_FALSE(itn::en::vocabulary::isKnownToken(token)) << token;
  }
}

}  // namespace
}  // namespace text_processing
