// The words in which the synthesis front end speaks numbers: English cardinal spelling
// (lower case, tens and units hyphenated, no "and", "minus" for negative values), digit
// words, ordinals and years, and the cardinal, ordinal and digits readings of say-as.
// Stateless; every function may be called from any thread. Nothing fails: text a reading
// cannot read comes back unchanged (the digits reading drops what it cannot read).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rivulet::EnglishNumberWords {

inline constexpr std::array<std::string_view, 10> digitWords = {"zero", "one", "two",   "three", "four",
                                                                "five", "six", "seven", "eight", "nine"};
// The words of 0 to 19, and of the tens at their tens digit (none for 0 and 1).
inline constexpr std::array<std::string_view, 20> smallNumberWords = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
inline constexpr std::array<std::string_view, 10> tensWords = {
    "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// "one hundred twenty-three", "minus five", "zero".
std::string spellOut(std::int64_t number);

// "twelfth", "one hundred twelfth", "twenty-first", "zeroth".
std::string ordinalWord(std::int64_t number);
// The spelled cardinal `words` of `number` turned into its ordinal words.
std::string addOrdinalSuffix(std::string_view words, std::int64_t number);

// Say-as "cardinal": the number characters and "-" of the text, spelled; "1,234" reads
// as one thousand two hundred thirty-four.
std::string interpretCardinal(std::string_view text);
// Say-as "ordinal": the number characters of the text, as an ordinal.
std::string interpretOrdinal(std::string_view text);
// Say-as "digits": one word per ASCII digit, joined by spaces.
std::string interpretDigits(std::string_view text);
// A year: "nineteen eighty-four", "two thousand five", "nineteen hundred"; outside
// 1000...9999 the cardinal.
std::string interpretYear(std::int64_t year);

// The number characters (grapheme clusters with a numeric type) of `text`, in order.
std::string keepNumberCharacters(std::string_view text);

}  // namespace rivulet::EnglishNumberWords
