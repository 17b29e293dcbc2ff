/*
 * Runs pastableText over a table of inputs and compares the whole result, so both what is dropped
 * and what must survive are checked. Bytes that are not valid UTF-8 have to come through
 * unchanged.
 */
#include <gtest/gtest.h>

#include "Quedra/delivery/PastableText.hpp"

namespace quedra {
namespace {

TEST(PastableTextTest, DropsControlsAndDirectionOverridesKeepingLinesTabsAndLetters) {
  struct Case {
    const char* name;
    std::string text;
    std::string pasted;
  };
  // Only the control byte of an escape sequence goes, so its "[31m" stays as text. Literals are
  // split after some hex escapes because a following letter such as b would be read as another hex
  // digit. The nul case passes its length, as the string would otherwise end at the nul.
  const Case cases[] = {
      {"escape sequences", "red \x1B[31mtext\x1B[0m \x1B]0;title\x07", "red [31mtext[0m ]0;title"},
      {"bell, backspace, carriage return, delete",
       "a\x07"
       "b\x08"
       "c\r\nd\x7F"
       "e",
       "abc\nde"},
      {"a nul inside", std::string("be\0fore", 7), "before"},
      {"lines and tabs stay", "one\ttwo\nthree\n", "one\ttwo\nthree\n"},
      {"C1 controls", "x\u0085y\u009Bz\u0080", "xyz"},
      {"bidi overrides and isolates", "\u202Etxt.exe\u202C \u2066a\u2069 \u202A\u202B\u202D\u2067\u2068b",
       "txt.exe a b"},
      {"neighbours of the dropped ranges stay", "\u00A0\u00E9\u2029\u202F\u2065\u206A\u200F",
       "\u00A0\u00E9\u2029\u202F\u2065\u206A\u200F"},
      {"other scripts and emoji stay", "東京 Ünïcödé 👋", "東京 Ünïcödé 👋"},
      {"invalid UTF-8 is kept byte for byte", "a\xC2\xFF\xE2\x80", "a\xC2\xFF\xE2\x80"},
      {"nothing to drop", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pastableText(c.text), c.pasted) << c.name;
}

}  // namespace
}  // namespace quedra
