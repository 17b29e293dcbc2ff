/*
 * Feeds spoken phrases to the whitelist, punctuation and letter-with-number parsers and compares
 * what they write. A nullptr as the expected text means that the parser must decline the input.
 * The whitelist is checked through two entries, parse for phrases inside longer text and
 * parsePhrase for text that is nothing but the phrase. For punctuation, the side on which a
 * written mark joins its neighbour is checked as well.
 */
#include "tests/text_processing/ParserCases.hpp"
#include "text_processing/src/itn/en/Punctuation.hpp"
#include "text_processing/src/itn/en/Whitelist.hpp"
#include "text_processing/src/itn/en/Word.hpp"

namespace text_processing::itn::en {
namespace {

using testing::expectCases;

TEST(WhitelistTest, PhrasesAreReplacedAsWholeWords) {
  // Replacement works in place and can happen more than once: "mister doctor" becomes "mr. dr.". A
  // leading capital carries over, as in "Dr. Smith", and the words and marks around the phrase
  // stay as they were.
  expectCases(whitelist::parse, {
                                    {"doctor", "dr."},
                                    {"Doctor Smith", "Dr. Smith"},
                                    {"for example", "e.g."},
                                    {"For example", "E.g."},
                                    {"saint louis", "st. louis"},
                                    {"misses", "mrs."},
                                    {"mister doctor", "mr. dr."},
                                    {"s and p five hundred", "S&P 500"},
                                    {"seven eleven", "7-eleven"},
                                    {"l g a eleven fifty", "LGA 1150"},
                                    {"ask the doctor, please", "ask the dr., please"},
                                    {"nothing here", nullptr},
                                    // Whole words only.
                                    {"doctors", nullptr},
                                    {"saintly", nullptr},
                                    {"the doctors said", nullptr},
                                });
}

TEST(WhitelistTest, SomePhrasesCountOnlyAsTheWholeText) {
  // The last row puts the first row's phrase among other words and gets nothing, whereas "doctor"
  // is replaced inside a sentence.
  expectCases(whitelist::parse, {
                                    {"r t x", "RTX"},
                                    {"c u d n n", "cuDNN"},
                                    {"cat five e", "CAT5e"},
                                    {"p c i e x eight", "PCIe x8"},
                                    {"the r t x card", nullptr},
                                });
  EXPECT_EQ(whitelist::parsePhrase("Doctor"), "Dr.");
  // parse would accept a title before a name, but here the extra word rules the phrase out.
  EXPECT_EQ(whitelist::parsePhrase("doctor lee"), std::nullopt);
  EXPECT_EQ(whitelist::parsePhrase("r t x"), "RTX");
}

TEST(PunctuationTest, WordsForMarks) {
  // Case is ignored, but the whole input has to name the mark, so one extra word gives no result.
  expectCases(punctuation::parse, {
                                      {"comma", ","},
                                      {"Question Mark", "?"},
                                      {"ellipsis", "..."},
                                      {"double quote", "\""},
                                      {"back slash", "\\"},
                                      {"comma please", nullptr},
                                  });
  using punctuation::Attachment;
  EXPECT_EQ(punctuation::attachment(","), Attachment::previous);
  EXPECT_EQ(punctuation::attachment(")"), Attachment::previous);
  EXPECT_EQ(punctuation::attachment("..."), Attachment::previous);
  EXPECT_EQ(punctuation::attachment("("), Attachment::next);
  EXPECT_EQ(punctuation::attachment("-"), Attachment::none);
  // A straight double quote looks the same whether it opens or closes, so the character alone
  // cannot pick a side.
  EXPECT_EQ(punctuation::attachment("\""), Attachment::none);
}

TEST(WordTest, LettersWithANumberAndNumbersWithAMark) {
  // Single letters are joined to the number that follows and keep their case: "a b c one" gives
  // "abc1", "F sixteen" gives "F16". A mark after a number is set off by a space, as in "25 .",
  // and without a number before it the input is declined.
  expectCases(word::parse, {
                               {"b two", "b2"},
                               {"F sixteen", "F16"},
                               {"a b c one", "abc1"},
                               {"x one two", nullptr, testing::kOtherParser},
                               {"twenty five.", "25 ."},
                               {"five!", "5 !"},
                               {"zero,", "zero ,"},
                               {"hello,", nullptr},
                               {",", nullptr},
                               // "a" before a scale word belongs to the number.
                               {"a hundred", nullptr, "100"},
                           });
}

}  // namespace
}  // namespace text_processing::itn::en
