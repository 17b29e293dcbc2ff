/*
 * Feeds SayAsInterpreter one table of contents, each with its kind and optional format, and
 * compares the spoken text. Where a kind cannot read its content, the expected text is the content
 * itself, unchanged down to its spaces.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Rivulet/tts/common/SayAsInterpreter.hpp"

namespace rivulet {
namespace {

struct Case {
  const char* kind;
  // With nullopt the kind uses its default reading; for dates that is month, day, year.
  std::optional<std::string> format;
  const char* content;
  const char* expected;
};

TEST(SayAsInterpreterTest, EachKindReadsItsContentAndReturnsWhatItCannotRead) {
  // Kinds and formats match regardless of case, and "Cardinal " also of its trailing space. The
  // unknown format "xyz" falls back to month first, so 1/2/2003 is January second. The format "y"
  // takes the first component of 1999-2000, and a time's seconds are dropped in 10:30:15.
  const Case cases[] = {
      {"Cardinal ", std::nullopt, "42", "forty-two"},
      {"number", std::nullopt, "1,234", "one thousand two hundred thirty-four"},
      {"ordinal", std::nullopt, "3", "third"},
      {"characters", std::nullopt, "ABC", "A B C"},
      {"spell-out", std::nullopt, "a b", "a   b"},
      {"digits", std::nullopt, "2024", "two zero two four"},
      {"year", std::nullopt, "1999", "nineteen ninety-nine"},
      {"year", std::nullopt, " abc ", " abc "},  // as received, untrimmed
      {"date", std::nullopt, "12/25/2024", "December twenty-fifth twenty twenty-four"},
      {"date", "dmy", "25/12/2024", "twenty-fifth December twenty twenty-four"},
      {"date", "YMD", "2024-03-05", "twenty twenty-four March fifth"},
      {"date", "md", "13/01", "13/01"},  // month 13
      {"date", "y", "1999-2000", "nineteen ninety-nine"},
      {"date", "xyz", "1/2/2003", "January second two thousand three"},
      {"date", "dmy", "25/12", "25/12"},  // too few components
      {"time", std::nullopt, "3:00", "three o'clock"},
      {"time", std::nullopt, "10:05", "ten oh five"},
      {"time", std::nullopt, "10:30:15", "ten thirty"},
      {"time", std::nullopt, "13:45", "thirteen forty-five"},
      {"time", std::nullopt, "1'05\"", "one minute five seconds"},
      {"time", std::nullopt, "0'45\"", "forty-five seconds"},
      {"time", std::nullopt, "noon", "noon"},
      {"telephone", std::nullopt, "+1 (555) 010-9999",
       "one five five five zero one zero nine nine nine nine"},
      {"fraction", std::nullopt, "3/4", "three quarters"},
      {"fraction", std::nullopt, "1/2", "one half"},
      {"fraction", std::nullopt, "2 1/2", "two and one half"},
      {"fraction", std::nullopt, "1+1/3", "one and one third"},
      {"fraction", std::nullopt, "5/8", "five eighths"},
      {"fraction", std::nullopt, "1/0", "1/0"},
      {"fraction", std::nullopt, "1/2/3", "1/2/3"},
      {"verbatim", std::nullopt, " Hello ", " Hello "},
  };
  // The content is the first argument and the kind the second, the reverse of their order in Case.
  for (const auto& c : cases)
    EXPECT_EQ(SayAsInterpreter::interpret(c.content, c.kind, c.format), c.expected)
        << c.kind << " " << c.content;
}

}  // namespace
}  // namespace rivulet
