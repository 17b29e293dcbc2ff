// The English grammars themselves. Both English entry points read through the sentence
// pipeline, so these run the embedded grammars directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_processing/src/fst/LanguageGrammars.hpp"

namespace text_processing::fst {
namespace {

struct Case {
  const char* written;
  const char* spoken;
};

void expectEnglish(const std::vector<Case>& cases) {
  // The dereference relies on "en" being a listed language.
  const LanguageInfo english = *findLanguage("en");
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageGrammars::embedded().normalize(english, c.written).value_or("<none>"), c.spoken)
        << c.written;
  }
}

TEST(EnglishGrammarTest, TelephoneNumbersInGroupsAndLocalNumbersNeverARange) {
  // Digits are read singly with a comma between groups, so 555-0123 gives "five five five, zero
  // one two three". The last row, 500-1000, must come back unchanged, neither a telephone number
  // nor a range.
  expectEnglish({
      {"Call 555-0123 now.", "Call five five five, zero one two three now."},
      {"Or 0123-4567.", "Or zero one two three, four five six seven."},
      {"Call 555-123-4567 or (555) 123-4567.",
       "Call five five five, one two three, four five six seven or five five five, one two three, four five "
       "six seven."},
      {"Dial +44 20 7946 0958.", "Dial plus four four, two zero, seven nine four six, zero nine five eight."},
      // Round numbers on both sides are no telephone number.
      {"Seats 500-1000.", "Seats 500-1000."},
  });
}

TEST(EnglishGrammarTest, UnitsAfterSidesAndTheUnitTable) {
  // In "4 x 5 m" the unit follows the last side only and is spoken once, in the plural. "cc" is
  // spelled as letters and takes no plural.
  expectEnglish({
      {"The room is 4 x 5 m.", "The room is four by five meters."},
      {"A 2x3x4 ft box", "A two by three by four feet box"},
      {"It weighs 7 lbs, 5 oz.", "It weighs seven pounds, five ounces."},
      {"Pump 5 cc in 3 min.", "Pump five c c in three minutes."},
      {"At 5 cc/min or 12 ml/min", "At five c c per minute or twelve milliliters per minute"},
      {"Add 2 3/4 lbs.", "Add two and three quarters pounds."},
  });
}

TEST(EnglishGrammarTest, MixedNumbersAndRatios) {
  // The colon has two readings in one sentence: 4:5 beside "ratio" is "four to five", while 10:05
  // is a time.
  expectEnglish({
      {"Add 2 3/4 cups.", "Add two and three quarters cups."},
      {"Mix at a 4:5 ratio, at 10:05.", "Mix at a four to five ratio, at ten oh five."},
  });
}

}  // namespace
}  // namespace text_processing::fst
