#include <gtest/gtest.h>

#include <string>

#include "Rivulet/tts/common/EnglishTextNormalizer.hpp"

namespace rivulet {
namespace {

struct Case {
  const char* input;
  const char* expected;
};

TEST(EnglishTextNormalizerTest, OwnPassesSpeakNumbersInOrderAndLeaveWhatNoRuleCanSpeak) {
  const Case cases[] = {
      {"Meet at 3:05 pm.", "Meet at three oh five p m."},  // minutes below 10 with "oh"
      {"10:00 AM", "ten o'clock a m"},                     // whole hour
      {"12:30 p.m. today", "twelve thirty p m today"},     // the dots belong to the match
      {"at3:30pm", "at3:30pm"},                            // letter before the hour
      {"13:45", "13:45"},                                  // 24-hour time
      {"0:30 am", "0:30 am"},
      {"the 1990s", "the nineteen nineties"},  // decade read as a year
      {"'80s", "eighties"},                    // apostrophe consumed
      {"1995s", "1995s"},                      // decade must end in 0
      {"00s", "00s"},
      {"2000s", "two thousands"},
      {"3.14", "three point one four"},
      {"1.2.3", "1.2.3"},  // version string
      {"1,000", "1,000"},  // thousands separator
      {"21st", "twenty first"},
      {"112th", "one hundred twelfth"},
      {"1th", "1th"},  // suffix does not fit
      {"1ST", "1ST"},
      {"007", "zero zero seven"},
      {"0", "zero"},
      {"1984", "nineteen eighty four"},
      {"1905", "nineteen oh five"},
      {"2005", "two thousand five"},
      {"2150", "two thousand one hundred fifty"},  // not a year: a cardinal
      {"42", "forty two"},
      {"mp3 and 2x", "mp3 and 2x"},
      {"99999999999999999999", "99999999999999999999"},  // beyond 64 bits stays
      {"099999999999999999999",
       "zero nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine "
       "nine nine nine nine nine"},
      {"no digits here", "no digits here"},
  };
  for (const auto& c : cases) EXPECT_EQ(EnglishTextNormalizer::normalize(c.input), c.expected) << c.input;
}

TEST(EnglishTextNormalizerTest, ANulInsideTheTextKeepsWhatFollowsIt) {
  const std::string text = std::string("I have 3") + '\0' + "and 42 more";
  const std::string expected = std::string("I have three") + '\0' + "and forty two more";
  EXPECT_EQ(EnglishTextNormalizer::normalize(text), expected);
  const auto frontend = EnglishTextNormalizer::normalizeForFrontend(text);
  ASSERT_NE(frontend.find('\0'), std::string::npos);
  EXPECT_NE(frontend.find("more"), std::string::npos) << "the part after the NUL was lost";
  EXPECT_EQ(frontend.find_first_of("0123456789"), std::string::npos) << frontend;
}

TEST(EnglishTextNormalizerTest, FrontendTakesTheLibraryAnswerWholeOrFallsBackToTheOwnPasses) {
  // The grammars read this sentence; no digit is left for the lexicon either way.
  const auto spoken = EnglishTextNormalizer::normalizeForFrontend("We met on 5 May 2021 at 3:05 pm.");
  EXPECT_EQ(spoken.find_first_of("0123456789"), std::string::npos) << spoken;
  // Text without anything to normalize comes back as it was.
  EXPECT_EQ(EnglishTextNormalizer::normalizeForFrontend("hello there"), "hello there");
  // Text the library rejects (not UTF-8) still runs the own passes on the input as received.
  const std::string invalid = std::string("\xff 42");
  EXPECT_EQ(EnglishTextNormalizer::normalizeForFrontend(invalid), invalid);
}

}  // namespace
}  // namespace rivulet
