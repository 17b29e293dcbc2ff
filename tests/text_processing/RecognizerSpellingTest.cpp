// The spoken-to-written sentence pipeline on text as the cased recognizers write it: Parakeet's
// capitals, punctuation and hyphenated number words, Whisper's digits among the words. Each
// row is a sentence as the recognizer gives it and its written form as an editor would have
// it; the lower-case spelling of older recognizers keeps the written forms it always had.
#include "tests/text_processing/ParserCases.hpp"
#include "text_processing/src/itn/en/NumberCompound.hpp"
#include "text_processing/src/itn/en/Whitelist.hpp"

namespace text_processing {
namespace {

using testing::Example;
using testing::sentence;

void expectWritten(const std::vector<Example>& examples) {
  for (const auto& e : examples) EXPECT_EQ(sentence(e.spoken), e.written) << e.spoken;
}

TEST(RecognizerSpellingTest, HyphenatedNumberWordsAreReadWhole) {
  expectWritten({
      {"It costs twenty-five dollars.", "It costs $25."},
      {"He was born in nineteen thirty-eight.", "He was born in 1938."},
      {"The bike costs one thousand two hundred and ninety-nine euros.", "The bike costs 1299 euros."},
      {"She turned sixty-two last week.", "She turned 62 last week."},
      {"The answer is forty-two.", "The answer is 42."},
      {"Twenty-one people came to the party.", "21 people came to the party."},
      {"Ninety-nine bottles.", "99 bottles."},
      {"Thirty-eight people, forty-two chairs.", "38 people, 42 chairs."},
      {"I'm thirty-one.", "I'm 31."},
      {"Turn to page forty-seven.", "Turn to page 47."},
      {"He lives at forty-two Baker Street.", "He lives at 42 Baker Street."},
      {"She ran a hundred and twenty-five meters.", "She ran 125 m."},
      {"The year was seventeen seventy-six.", "The year was 1776."},
      // Past the span limit, as a number in words may run.
      {"The city has one hundred and twenty-three million four hundred and fifty-six thousand seven "
       "hundred and eighty-nine people.",
       "The city has 123456789 people."},
      // Ordinals.
      {"It is the twenty-first century.", "It is the 21st century."},
      {"He finished twenty-third.", "He finished 23rd."},
      {"I ran the forty-second mile.", "I ran the 42nd mile."},
      // Times.
      {"The flight leaves at six forty-five a.m.", "The flight leaves at 06:45 a.m."},
      // A hyphen between other words, and a compound no reading takes, stay as written.
      {"It's a twenty-something thing.", "It's a twenty-something thing."},
      {"It's a nine-to-five job.", "It's a nine-to-five job."},
      {"The Forty-Niners won.", "The Forty-Niners won."},
  });
}

TEST(RecognizerSpellingTest, AnAbbreviationEndingTheSentenceKeepsOneFullStop) {
  expectWritten({
      {"We met at seven fifteen in the morning.", "We met at 07:15 a.m."},
      {"The train leaves at five thirty p m.", "The train leaves at 05:30 p.m."},
      // The recognizer's own "p.m." is the meridiem, its full stop the sentence's.
      {"The shop closes at nine thirty p.m.", "The shop closes at 09:30 p.m."},
      {"Is it at twelve thirty p.m.?", "Is it at 12:30 p.m.?"},
      {"Call me at five p.m., not later.", "Call me at 05:00 p.m., not later."},
      {"Meet me at five PM.", "Meet me at 05:00 P.M."},
      {"Is it at seven thirty?", "Is it at 07:30?"},
      // An ellipsis after the abbreviation is kept whole.
      {"See you at nine a m...", "See you at 09:00 a.m...."},
      // Lower-case punctuated text has the same one full stop.
      {"we met at seven fifteen in the morning.", "we met at 07:15 a.m."},
  });
}

TEST(RecognizerSpellingTest, TitlesFollowTheSentencesCasing) {
  expectWritten({
      {"And mister John Dashwood had then leisure to consider how much there might be prudently in his "
       "power to do for them.",
       "And Mr. John Dashwood had then leisure to consider how much there might be prudently in his "
       "power to do for them."},
      {"Doctor Smith will see you now.", "Dr. Smith will see you now."},
      {"Ask doctor Lee about it.", "Ask Dr. Lee about it."},
      {"Misses Jennings arrived.", "Mrs. Jennings arrived."},
      {"We live on Saint Louis Street.", "We live on St. Louis Street."},
      {"I bought it at seven eleven.", "I bought it at 7-Eleven."},
      // Without a name after it the word is no title.
      {"I saw the doctor yesterday.", "I saw the doctor yesterday."},
      {"Doctor, please come in.", "Doctor, please come in."},
      {"Hey, mister!", "Hey, mister!"},
      {"She was a saint.", "She was a saint."},
      // "misses" before a name is the verb unless the speaker's text capitalises it.
      {"She misses John.", "She misses John."},
      {"He misses the bus every day.", "He misses the bus every day."},
  });
}

TEST(RecognizerSpellingTest, DigitsMixedWithWords) {
  expectWritten({
      {"It was minus 4 degrees outside.", "It was -4 degrees outside."},
      {"The temperature dropped to minus 4.5 degrees.", "The temperature dropped to -4.5 degrees."},
      {"I have 3 apples and twenty-two oranges.", "I have 3 apples and 22 oranges."},
      {"Prices rose by 50 percent.", "Prices rose by 50%."},
      {"The rate is 3.5 percent.", "The rate is 3.5%."},
      // What Whisper already writes in digits stays exactly as it is.
      {"It costs $25.", "It costs $25."},
      {"The meeting is on March 3rd, 2024.", "The meeting is on March 3rd, 2024."},
      {"Call me at 555-123-4567.", "Call me at 555-123-4567."},
      {"We met at 7:15 in the morning.", "We met at 7:15 in the morning."},
      {"It's 50%.", "It's 50%."},
      // A scale word after digits is part of that number, not a second one.
      {"I need 2 million dollars.", "I need 2 million dollars."},
      {"About 5 thousand people came.", "About 5 thousand people came."},
      // After a number "minus" is the operation.
      {"5 minus 3 is 2.", "5 minus 3 is 2."},
      {"The meeting is on March 3rd, twenty twenty-four.", "The meeting is on March 3rd, 2024."},
  });
}

TEST(RecognizerSpellingTest, MoneyDatesPercentagesAndMeasures) {
  expectWritten({
      // Money.
      {"Fifty-five dollars and ninety-nine cents.", "$55.99."},
      {"The ticket was twenty-five dollars fifty.", "The ticket was $25.50."},
      {"It costs twenty-five thousand dollars.", "It costs $25000."},
      // Dates and years.
      {"The meeting is on March third, twenty twenty-four.", "The meeting is on March 3, 2024."},
      {"We left on May fifth, twenty twenty-three.", "We left on May 5, 2023."},
      {"My birthday is on the twenty-second of November.", "My birthday is on 22 November."},
      {"In twenty twenty-four we moved.", "In 2024 we moved."},
      {"She was born on March third, nineteen eighty-five.", "She was born on March 3, 1985."},
      {"The nineteen nineties were fun.", "The 1990s were fun."},
      // Percentages: in cased text the sign sits against its number, and "percent" with no
      // number before it is the word.
      {"Prices rose by fifty percent.", "Prices rose by 50%."},
      {"He scored ninety-eight percent on the test.", "He scored 98% on the test."},
      {"The rate is three point five percent.", "The rate is 3.5%."},
      {"What percent of the vote did she get?", "What percent of the vote did she get?"},
      // Measures.
      {"It was minus twenty-two degrees Celsius.", "It was -22 °C."},
      {"It weighs seventy-two kilograms.", "It weighs 72 kg."},
      {"The speed limit is sixty-five miles per hour.", "The speed limit is 65 mph."},
      {"He ran five kilometers in twenty-eight minutes.", "He ran 5 km in 28 minutes."},
      // Digit runs and decimals.
      {"Dial nine one one.", "Dial 911."},
      {"My PIN is one two three four.", "My PIN is 1234."},
      {"Version two point oh is out.", "Version 2.0 is out."},
      // The cards of the project's read speech, as Parakeet writes them.
      {"Ten of clubs.", "10 of clubs."},
      {"Eight of spades, four of clubs, seven of hearts.", "8 of spades, 4 of clubs, 7 of hearts."},
  });
}

TEST(RecognizerSpellingTest, LowerCaseTextKeepsItsWrittenForms) {
  expectWritten({
      {"and mister john dashwood had then leisure", "and mr. john dashwood had then leisure"},
      {"i saw the doctor", "i saw the dr."},
      {"prices rose by fifty percent", "prices rose by 50 %"},
      {"what percent", "what %"},
      {"(twenty-five),", "(twenty-five),"},
      {"it costs twenty five dollars", "it costs $25"},
      {"minus four degrees", "-4 degrees"},
  });
}

TEST(NumberCompoundTest, OnlyTensAndAUnitMakeACompound) {
  struct Case {
    const char* token;
    std::optional<std::size_t> hyphen;
  };
  for (const Case& c : {Case{"twenty-five", 6}, Case{"ninety-nine", 6}, Case{"forty-second", 5},
                        Case{"thirty-eighth", 6}, Case{"twenty-first", 6}, Case{"twenty-ten", std::nullopt},
                        Case{"twenty-zero", std::nullopt}, Case{"twenty-tenth", std::nullopt},
                        Case{"twenty-something", std::nullopt}, Case{"nine-to-five", std::nullopt},
                        Case{"five-twenty", std::nullopt}, Case{"twenty-five-year-old", std::nullopt},
                        Case{"twenty", std::nullopt}, Case{"-five", std::nullopt}}) {
    EXPECT_EQ(itn::en::number_compound::hyphenAt(c.token), c.hyphen) << c.token;
  }
}

TEST(WhitelistSurroundingsTest, CasedTextWritesTitlesBeforeNamesOnly) {
  using itn::en::whitelist::parsePhrase;
  using itn::en::whitelist::Surroundings;
  struct Case {
    const char* phrase;
    const char* next;
    const char* written;  // nullptr: the phrase stays a word
  };
  for (const Case& c :
       {Case{"mister", "John", "Mr."}, Case{"Mister", "John", "Mr."}, Case{"mister", "", nullptr},
        Case{"mister", "john", nullptr}, Case{"doctor", ",", nullptr}, Case{"misses", "Smith", nullptr},
        Case{"Misses", "Smith", "Mrs."}, Case{"saint", "Louis", "St."}, Case{"seven eleven", "", "7-Eleven"},
        Case{"for example", ",", "e.g."}, Case{"For example", ",", "E.g."}, Case{"r t x", "", "RTX"}}) {
    const auto written = parsePhrase(c.phrase, Surroundings{true, c.next});
    EXPECT_EQ(written, c.written ? std::optional<std::string>(c.written) : std::nullopt)
        << c.phrase << " before \"" << c.next << "\"";
  }
  // Lower-case text keeps the table's forms whatever follows.
  EXPECT_EQ(parsePhrase("mister", Surroundings{false, "john"}), "mr.");
  EXPECT_EQ(parsePhrase("misses", Surroundings{false, ""}), "mrs.");
}

}  // namespace
}  // namespace text_processing
