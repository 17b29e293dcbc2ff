#include <gtest/gtest.h>

#include "text_processing/src/fst/PunctSpacing.hpp"

namespace text_processing::fst {
namespace {

TEST(PunctSpacingTest, CopiesTheInputsSpacingAroundMarks) {
  struct Case {
    const char* input;
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"Hello , world", "Hello, world", "Hello , world"},
      {"Hello, world", "Hello , world", "Hello, world"},
      {"(5 apples)", "( five apples )", "(five apples)"},
      {"a - b", "a-b", "a - b"},
      {"``quoted''", "\"quoted''", "\"quoted''"},
      // Counts differ: only the pair whose neighbours agree is touched.
      {"x , y", "x, y, z", "x , y, z"},
      {"no marks", "no  marks", "no marks"},
      // Quotation marks outside ASCII keep the input's spacing too, tight or French-spaced.
      {"sagte „5“ und", "sagte „ fünf “ und", "sagte „fünf“ und"},
      {"sagte »5« und", "sagte » fünf « und", "sagte »fünf« und"},
      {"dit « 5 » hier", "dit «cinq» hier", "dit « cinq » hier"},
      {"dijo «5», y", "dijo « cinco » , y", "dijo «cinco», y"},
      {"said “5” and ‘6’", "said “ five ” and ‘ six ’", "said “five” and ‘six’"},
      {"「5」と", "「 五 」と", "「五」と"},
  };
  for (const auto& c : cases) EXPECT_EQ(postProcessPunct(c.input, c.text), c.result) << c.input;
}

}  // namespace
}  // namespace text_processing::fst
