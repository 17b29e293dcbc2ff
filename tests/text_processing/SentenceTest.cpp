// The spoken-to-written sentence pipeline through the C interface: span search, cascade
// priorities, options, and the readings a dictation user expects.
#include "tests/text_processing/ParserCases.hpp"

namespace text_processing {
namespace {

using testing::Example;
using testing::sentence;
using testing::take;

class SentenceTest : public ::testing::Test {
 protected:
  void SetUp() override { tp_clear_rules(); }
  void TearDown() override { tp_clear_rules(); }

  static void expectSentences(const std::vector<Example>& examples) {
    for (const auto& e : examples) EXPECT_EQ(sentence(e.spoken), e.written) << e.spoken;
  }
};

TEST_F(SentenceTest, CommonDictation) {
  expectSentences({
      {"I have twenty five apples", "I have 25 apples"},
      {"I paid twenty five dollars for lunch", "I paid $25 for lunch"},
      {"it costs five point two five dollars", "it costs $5.25"},
      {"it weighs five kilograms and costs twelve dollars fifty", "it weighs 5 kg and costs $12.50"},
      {"the meeting is at half past three", "the meeting is at 03:30"},
      {"call me at five thirty p m", "call me at 05:30 p.m."},
      {"she was born on May fifth nineteen ninety", "she was born on May 5 1990"},
      {"we need it by the twenty first of june", "we need it by 21 june"},
      {"it was in the nineteen nineties", "it was in the 1990s"},
      {"the temperature is minus five degrees celsius", "the temperature is -5 °C"},
      {"send it to john dot smith at example dot com", "send it to john.smith@example.com"},
      {"for example we can meet at ten oh five", "e.g. we can meet at 10:05"},
      {"version two point oh", "version 2.0"},
      {"room number one oh one", "room number 101"},
  });
}

// Each row is one of the readings a dictation user expects where a literal reading of the
// parsers would write something else.
TEST_F(SentenceTest, SoundReadings) {
  expectSentences({
      // Spoken punctuation attaches the way it is written.
      {"hello comma how are you question mark", "hello, how are you?"},
      {"open parenthesis see below close parenthesis", "(see below)"},
      {"wait ellipsis what exclamation mark", "wait... what!"},
      {"a hyphen b", "a - b"},
      // A run of single-digit words is one number, leading zeros kept.
      {"five five five one two three four", "5551234"},
      {"call five five five one two three four now", "call 5551234 now"},
      {"oh four two seven", "0427"},
      {"my pin is one two three four", "my pin is 1234"},
      // A well-formed number is read whole, however many words it has.
      {"four thousand three hundred twenty one", "4321"},
      {"two million five hundred thousand", "2500000"},
      {"a hundred and five people", "105 people"},
      // Words no number is spoken as are read by the other parsers and by shorter spans.
      {"twenty twenty", "20 20"},
      {"the flight is seven forty seven", "the flight is 07:47"},
      {"nineteen eighty four", "1984"},
      {"one hundred two hundred", "102 100"},
      {"twenty one twenty two twenty three", "21 22 23"},
      // "one" and "second" in running text stay words.
      {"no one knows", "no one knows"},
      {"one of them is here", "one of them is here"},
      {"wait a second", "wait a second"},
      {"the second one is better", "the second one is better"},
      {"the twenty second day", "the 22nd day"},
      {"point twenty five", ".25"},
      // "and" and "a" that are not part of a number stay.
      {"twelve geese and eleven swans", "12 geese and 11 swans"},
      {"three and four", "3 and 4"},
      {"I want a five", "I want a 5"},
      // A month and a number that can be a day is a date with a day.
      {"May twenty five", "May 25"},
      {"on May twenty one we left", "on May 21 we left"},
      // Unit symbols.
      {"we need ten gigabytes and five megawatts", "we need 10 GB and 5 MW"},
      {"a five volt supply at fifty hertz", "a 5 V supply at 50 Hz"},
      // Whitelist phrases: whole words, only their own words.
      {"doctors and saintly people", "doctors and saintly people"},
      {"doctor lee charged forty dollars", "dr. lee charged $40"},
      {"Doctor Smith", "Dr. Smith"},
      // Addresses start at their own first word and sentences are not swallowed.
      {"visit example dot com", "visit example.com"},
      {"email me at john at example dot com", "email me at john@example.com"},
      {"I met him at the office dot com", "I met him at the office.com"},
      {"go to h t t p s colon slash slash example dot com now", "go to https://example.com now"},
  });
}

// A number or an address longer than the span limit is read whole; runs that are no one
// reading are cut as before.
TEST_F(SentenceTest, LongReadingsRunPastTheSpanLimit) {
  expectSentences({
      {"nine hundred and ninety nine million nine hundred and ninety nine thousand nine hundred and ninety "
       "nine",
       "999999999"},
      {"the city has one hundred and twenty three million four hundred and fifty six thousand seven hundred "
       "and eighty nine people",
       "the city has 123456789 people"},
      {"h t t p colon slash slash w w w dot o u r d a i l y n e w s dot com dot s m",
       "http://www.ourdailynews.com.sm"},
      {"w w w dot c o m d a i l y n e w s dot a b slash s m", "www.comdailynews.ab/sm"},
      {"the server is ten dot zero dot zero dot one", "the server is 10.0.0.1"},
      {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
       "seventeen",
       "123456789 10 1112 1314 1516 17"},
  });
  // A limit the caller chose below the default stays a hard one.
  EXPECT_EQ(take(tp_normalize_sentence_with_options("twenty five and nine hundred and ninety nine million "
                                                    "nine hundred and ninety nine thousand nine hundred "
                                                    "and ninety nine",
                                                    false, 32, false)),
            "25 and 999999999");
  EXPECT_EQ(take(tp_normalize_sentence_with_options("one hundred and twenty three", false, 2, false)),
            "100 and 23");
}

// Articles and number words that belong to an idiom go with it.
TEST_F(SentenceTest, ArticlesAndRoughCounts) {
  expectSentences({
      {"see you at a quarter past four", "see you at 04:15"},
      {"call me at a quarter to five p m", "call me at 04:45 p.m."},
      {"a couple of hundred people", "a couple of hundred people"},
      {"a couple hundred people", "a couple hundred people"},
      {"a few hundred dollars", "a few hundred dollars"},
      {"several thousand people came", "several thousand people came"},
      {"a few hundred thousand people", "a few hundred thousand people"},
      {"many million years ago", "many million years ago"},
      {"two hundred people", "200 people"},
      {"a hundred people", "100 people"},
      {"a couple of people", "a couple of people"},
  });
}

TEST_F(SentenceTest, ReplacementRulesOutrankWhitelistPhrases) {
  tp_add_rule("doctor lee", "Dr Lee");
  tp_add_rule("example", "EXAMPLE");
  tp_add_rule("five", "five");  // a rule that changes nothing keeps its span as spoken
  expectSentences({
      {"doctor lee charged forty dollars", "Dr Lee charged $40"},
      {"for example this", "for EXAMPLE this"},
      {"I have five", "I have five"},
      {"I have five apples", "I have five apples"},
  });
}

TEST_F(SentenceTest, LongerSpansWinOverShorterOnes) {
  expectSentences({
      {"twenty five dollars", "$25"},
      {"five kilometers per hour", "5 km/h"},
      {"the fifth of May twenty twenty four", "5 May 2024"},
  });
}

TEST_F(SentenceTest, Options) {
  auto withOptions = [](const char* text, bool aviation, unsigned limit, bool keepSecond) {
    return take(tp_normalize_sentence_with_options(text, aviation, limit, keepSecond)).value_or("<null>");
  };
  EXPECT_EQ(withOptions("the flight is seven forty seven", true, 0, false), "the flight is 747");
  EXPECT_EQ(withOptions("twenty twenty", true, 0, false), "2020");
  EXPECT_EQ(withOptions("twenty five dollars", false, 1, false), "20 5 dollars");
  EXPECT_EQ(withOptions("twenty five dollars", false, 0, false), "$25");
  // The flag decides a lone "second"; a longer span is an ordinal either way.
  struct SecondCase {
    const char* spoken;
    const char* kept;     // keep_second_word on
    const char* written;  // keep_second_word off
  };
  for (const SecondCase& c :
       {SecondCase{"wait a second", "wait a second", "wait a 2nd"}, SecondCase{"Second", "Second", "2nd"},
        SecondCase{"the SECOND one", "the SECOND one", "the 2nd one"},
        SecondCase{"the twenty second", "the 22nd", "the 22nd"},
        SecondCase{"give me one second", "give me one second", "give me one 2nd"}}) {
    EXPECT_EQ(withOptions(c.spoken, false, 0, true), c.kept) << c.spoken;
    EXPECT_EQ(withOptions(c.spoken, false, 0, false), c.written) << c.spoken;
  }
  EXPECT_EQ(take(tp_normalize_sentence("wait a second")), "wait a second");
}

TEST_F(SentenceTest, TheExpressionPipelineReadsTheWholeText) {
  using testing::expression;
  EXPECT_EQ(expression("second"), "2nd");
  EXPECT_EQ(expression("one"), "1");
  EXPECT_EQ(expression("  five dollars  "), "$5");
  EXPECT_EQ(expression("doctor lee charged forty dollars"), "dr. lee charged forty dollars");
  EXPECT_EQ(expression("nothing to see"), "nothing to see");
}

}  // namespace
}  // namespace text_processing
