// The sentence path reads a span by what stands around it: the mark after a number, an
// amount, a measure, an ordinal or an abbreviation stays in place and never changes the
// reading, and "St." and "Dr." read by the word before and after them.
#include <gtest/gtest.h>

#include <string>

#include "tests/text_processing/TnCases.hpp"
#include "text_processing/src/tn/en/Abbreviation.hpp"

namespace {

using text_processing::testing::expectTnCases;
using text_processing::testing::kSkipEntry;
using text_processing::testing::tnSentence;

struct Case {
  const char* written;
  const char* spoken;
};

void expectSentences(std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(tnSentence(c.written), c.spoken) << c.written;
}

TEST(TnSentenceContextTest, MarksAfterEachClassStayAndKeepTheReading) {
  expectSentences({
      // years and cardinals
      {"In 1990, we left.", "In nineteen ninety, we left."},
      {"By 2024; costs rose.", "By twenty twenty four; costs rose."},
      {"Was it 1999?", "Was it nineteen ninety nine?"},
      {"We need 2, 3, or 4.", "We need two, three, or four."},
      // amounts
      {"It costs $5.50.", "It costs five dollars fifty cents."},
      {"It costs $5, not more.", "It costs five dollars, not more."},
      {"Pay £3.20; keep the change.", "Pay three pounds twenty pence; keep the change."},
      {"Was it €7?", "Was it seven euros?"},
      // measures
      {"It ran 5 km: a record.", "It ran five kilometers: a record."},
      {"Growth was 12.5%, then 3%.", "Growth was twelve point five percent, then three percent."},
      {"It is 6 ft. tall.", "It is six feet tall."},
      {"It is 6 ft.", "It is six feet."},
      // ordinals and Roman numerals
      {"She placed 3rd, then 21st!", "She placed third, then twenty first!"},
      {"Henry VIII, the king.", "Henry the eighth, the king."},
      {"Read Chapter IV; then stop.", "Read Chapter four; then stop."},
      // dates, times, fractions, ranges, telephone numbers, addresses
      {"It happened on 3/14/2024, I think.", "It happened on march fourteenth twenty twenty four, I think."},
      {"We meet at 10:30, sharp.", "We meet at ten thirty, sharp."},
      {"Mix 3/4, then stir.", "Mix three quarters, then stir."},
      {"Pages 10-20, mostly.", "Pages ten to twenty, mostly."},
      {"Call (555) 123-4567.", "Call five five five, one two three, four five six seven."},
      {"Mail info@example.com, or call.", "Mail info at example dot com, or call."},
      {"Order AB12C34, then wait.", "Order AB twelve C thirty four, then wait."},
      {"Pi is 3.14, roughly.", "Pi is three point one four, roughly."},
      {"It costs $123.02.", "It costs one hundred and twenty three dollars two cents."},
      {"Paid $0.99. Next.", "Paid ninety nine cents. Next."},
      {"Children 2-10 years old.", "Children two to ten years old."},
      {"She placed 3rd.", "She placed third."},
  });
}

TEST(TnSentenceContextTest, AFullStopEndsAnAbbreviationAndTheSentenceOnce) {
  expectSentences({
      {"See e.g. the list.", "See for example the list."},
      {"The U.S.A. is big.", "The USA is big."},
      // The abbreviation's full stop also ends the sentence: one is kept.
      {"I live in the U.S.A.", "I live in the USA."},
      // Its own full stop, then the sentence's: still one word, then the sentence's mark.
      {"I live in the U.S.A..", "I live in the USA."},
      {"Meet at 5 p.m.", "Meet at five PM."},
      {"Meet at 5 p.m. sharp.", "Meet at five PM sharp."},
      // Before a capitalised word the full stop also ends the sentence, and is kept.
      {"He lives on Pine St. We visit him.", "He lives on Pine street. We visit him."},
      {"They work at Acme Inc. We do not.", "They work at Acme incorporated. We do not."},
      {"Meet at 5 p.m. Then leave.", "Meet at five PM. Then leave."},
      {"It is 6 ft. The door is not.", "It is six feet. The door is not."},
      // ... but not after a title, "No." or initials, which read into the word after them.
      {"Ask Dr. Smith.", "Ask doctor Smith."},
      {"The U.S. Army left.", "The US Army left."},
      {"See No. 5 then.", "See number five then."},
      // Initials before a word that opens sentences end the sentence there.
      {"I live in the U.S.A. It is big.", "I live in the USA. It is big."},
      {"We flew to the U.K. The rain fell.", "We flew to the UK. The rain fell."},
      {"We met in the U.S. Last year we left.", "We met in the US. Last year we left."},
      {"Walk down Main St. Next, turn left.", "Walk down Main street. Next, turn left."},
      // A sentence's full stop before initials stays, and they are read alone.
      {"We came home. U.S. troops left.", "We came home. US troops left."},
      {"It was Plan B. U.S.A. won.", "It was Plan B. USA won."},
      {"He went home. U.S. troops left.", "He went home. US troops left."},
      // ... also without a space after it; an abbreviation's own stops are no sentence's.
      {"We came home.U.S. troops left.", "We came home. US troops left."},
      {"We won.U.S.A., then left.", "We won. USA, then left."},
      {"See e.g.U.S. law.", "See e.g.U.S. law."},
      {"Visit site.A.b now.", "Visit site.A.b now."},
  });
}

TEST(TnSentenceContextTest, ACommaWithoutASpaceStillEndsAWord) {
  expectSentences({
      {"7pm,9A.M.", "seven PM, nine AM."},
      {"Go,go,15!", "Go, go, fifteen!"},
      {"Only $.05,now.", "Only five cents, now."},
      {"Visit Springfield,IL today", "Visit Springfield, IL today"},
      {"Read 12,again,4 times.", "Read twelve, again, four times."},
      {"We met at 5pm,again at 6pm.", "We met at five PM, again at six PM."},
      {"It cost $.01,here.", "It cost one cent, here."},
      {"On Monday, Jan. 3, 2020 we met.", "On Monday, january third, twenty twenty we met."},
      // Between digits a comma groups thousands or lists digits.
      {"It costs 12,500 dollars.", "It costs twelve thousand five hundred dollars."},
      {"Pick 1,2,3", "Pick one two three"},
      // ... but not beside a time.
      {"At 10:30,11:00 and 12:15.", "At ten thirty, eleven o'clock and twelve fifteen."},
      // A word's colon before a number or an amount ends the word; a port's stays.
      {"Prices:$5,$6.", "Prices: five dollars, six dollars."},
      {"Note:5 items, ratio 3:2.", "Note: five items, ratio three to two."},
      {"See http://example.com:8080 now.",
       "See HTTP colon slash slash example dot com colon eight zero eight zero now."},
  });
}

TEST(TnSentenceContextTest, MarkupTagsStayAndWhatTheyHoldIsRead) {
  expectSentences({
      {"<speed=+.2>456</speed>", "<speed=+.2> four hundred and fifty six </speed>"},
      {"Say <emphasis level=\"strong\">5 km</emphasis> now.",
       "Say <emphasis level=\"strong\"> five kilometers </emphasis> now."},
      // A less-than sign is no tag.
      {"3 < 5 and 7 > 2", "three < five and seven > two"},
  });
}

TEST(TnSentenceContextTest, NumbersGluedToAWordOrASymbol) {
  expectSentences({
      {"Try beta-4.2 today.", "Try beta four point two today."},
      {"It was 32\u00ba&F outside.", "It was thirty two degrees and F outside."},
      {"It is 50\u00b0 out.", "It is fifty degrees out."},
      {"It was 75\u00b0 & humid.", "It was seventy five degrees and humid."},
      {"The covid-19.5 strain.", "The covid nineteen point five strain."},
      {"About ~1/24 of it.", "About approximately one twenty fourth of it."},
      {"Add ~3/4 cup.", "Add approximately three quarters cup."},
      {"It is ~5 km away.", "It is approximately five kilometers away."},
      {"Add ~\u00bd cup, then 2\u00bd cups.", "Add approximately one half cup, then two and a half cups."},
      {"It holds 6'2\" and 5 mg/kg/day.",
       "It holds six feet two inches and five milligrams per kilogram per day."},
      // A curly apostrophe before "s" leaves the ordinal to its reader.
      {"The 3rd\u2019s party", "The third\u2019s party"},
      {"Don\u2019t stop", "Don\u2019t stop"},
  });
}

TEST(TnSentenceContextTest, LocalNumbersRatiosAndUnitsAfterNumbers) {
  expectSentences({
      {"Call 555-0123 now.", "Call five five five, zero one two three now."},
      {"Call 555-1234 or 0123-4567.",
       "Call five five five, one two three four or zero one two three, four five six seven."},
      {"Seats 500-1000 are free.", "Seats five hundred to one thousand are free."},
      {"Mix at a 4:5 ratio.", "Mix at a four to five ratio."},
      {"It ended 3:2 at 10:05.", "It ended three to two at ten oh five."},
      {"The room is 4 x 5 m.", "The room is four by five meters."},
      {"Add 2 3/4 lbs of flour.", "Add two and three quarters pounds of flour."},
      {"Pump 5 cc/min now.", "Pump five c c per minute now."},
  });
}

TEST(TnSentenceContextTest, StreetAfterANameTitleBeforeOne) {
  expectSentences({
      {"Walk down Main St.", "Walk down Main street."},
      {"Walk down Main St, then stop.", "Walk down Main street, then stop."},
      {"Dr. Smith lives on Elm Dr.", "doctor Smith lives on Elm drive."},
      {"Elm Dr. is closed.", "Elm drive is closed."},
      {"They moved to 5th Ave. last year.", "They moved to fifth avenue last year."},
      {"I saw Dr. Smith.", "I saw doctor Smith."},
      {"St. Louis is big.", "saint Louis is big."},
      // A capitalised word opening the sentence before a name is no street's name.
      {"Hello Dr. Smith.", "Hello doctor Smith."},
      {"The St. Lawrence flows east.", "The saint Lawrence flows east."},
      // A capitalised word that is no sentence opener goes on the street's name.
      {"He reads the Wall St. Journal daily.", "He reads the Wall street Journal daily."},
      {"It is on Pine St. Market.", "It is on Pine street Market."},
      {"It is on Pine St. It is old.", "It is on Pine street. It is old."},
      {"He lives on Oak St. near here.", "He lives on Oak street near here."},
  });
  expectTnCases(text_processing::tn::en::abbreviation::street, tnSentence,
                {
                    {"Main St.", "Main street", "Main street."},
                    {"Elm Dr", "Elm drive"},
                    {"42nd St", "forty second street"},
                    {"Sunset Blvd.", "Sunset boulevard", "Sunset boulevard."},
                    {"Old Mill St.", "Old Mill street", "Old Mill street."},
                    {"Red Oak Dr", "Red Oak drive"},
                    {"old Mill St.", nullptr, kSkipEntry},
                    {"Main St St.", nullptr, kSkipEntry},
                    {"main St.", nullptr, kSkipEntry},
                    {"St. Dr.", nullptr, kSkipEntry},
                    {"Main Street", nullptr},
                    {"Main", nullptr},
                });
}

TEST(TnSentenceContextTest, NumbersAroundAnEllipsisReadApart) {
  expectSentences({
      {"It was 114...48 in the end.", "It was one hundred and fourteen... forty eight in the end."},
      {"Count 1\u20262", "Count one\u2026 two"},
      {"wait...what", "wait... what"},
      {"The end...", "The end..."},
      // "in" before a word or a number is the preposition, not inches.
      {"It was 48 in the end.", "It was forty eight in the end."},
      {"About 1 in 5 adults.", "About one in five adults."},
      {"The pipe is 12 in.", "The pipe is twelve inches."},
      {"A 12 in. pipe.", "A twelve inches pipe."},
  });
}

// A street's name of two words reads as written, even a word that could be a numeral ("Mill").
TEST(TnSentenceContextTest, StreetNamesOfTwoWords) {
  expectSentences({
      {"We walked down Old Mill St. today.", "We walked down Old Mill street today."},
      {"Turn onto Red Oak Dr, then stop.", "Turn onto Red Oak drive, then stop."},
      {"It is on Silver Lake Ave. We go.", "It is on Silver Lake avenue. We go."},
      // Alone, the ruler's reading stays.
      {"Henry VIII ruled.", "Henry the eighth ruled."},
  });
}

// A rate over a known unit reads "per" even when what is counted is no unit of the table.
TEST(TnSentenceContextTest, RatesOfCountedWords) {
  expectSentences({
      {"It fell at 4 drops/s.", "It fell at four drops per second."},
      {"The disk spun 7,200 rev/min now.", "The disk spun seven thousand two hundred rev per minute now."},
      {"Breathe 2.5 breaths/min slowly.", "Breathe two point five breaths per minute slowly."},
      {"Flow is 4 cc/s now.", "Flow is four c c per second now."},
      // Over a word that is no unit, the slash stays a slash.
      {"He scored 5 pts/game.", "He scored five pts slash game."},
  });
}

// A year cut to two digits, "24/7" and a split of a hundred read as said, not as a number or
// a fraction; other fractions stay fractions.
TEST(TnSentenceContextTest, ShortYearsAndSplitsReadAsSaid) {
  expectSentences({
      {"Class of '95.", "Class of ninety five."},
      {"In \u201908 he left.", "In oh eight he left."},
      {"The class of '00 and \u201900.", "The class of oh oh and oh oh."},
      {"The '20s were wild.", "The twenties were wild."},
      {"It is 50/50 now.", "It is fifty fifty now."},
      {"A 70/30 split.", "A seventy thirty split."},
      {"Open 24/7, all year.", "Open twenty four seven, all year."},
      {"It was 60/60.", "It was sixty sixtieths."},
      {"Cut 3/10 off.", "Cut three tenths off."},
      {"Score '9 now.", "Score 'nine now."},
      // Only at the start of a word: after a number the mark is a foot's.
      {"It is 5'12 now.", "It is five'twelve now."},
  });
}

// Hours up to a time keep the sentence's full stop only where it ends the sentence.
TEST(TnSentenceContextTest, HourRangesBeforeATime) {
  expectSentences({
      {"The desk is open 8-11 a.m. on weekdays.", "The desk is open eight to eleven AM on weekdays."},
      {"We close 6-10pm, then rest.", "We close six to ten PM, then rest."},
      {"Call 1-4 p.m.", "Call one to four PM."},
  });
}

}  // namespace
