// Spoken English number words read as integers: the standard reading shared by every
// spoken-to-written parser, the group reading ("seven forty seven" is 747) and the cardinal
// parser of the cascades.
//
// The word tables are built once on first use and only read afterwards; every function is
// safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text_processing::itn::en::cardinal {

using Int = __int128;

// A reading of a phrase of number words: its value, or nothing.
using Reading = std::optional<Int> (*)(std::string_view text);

// The standard reading. Two or more single-digit words are a digit run (*one two three* is
// 123); anything else must be a number as it is spoken: *twenty twenty*, *seven forty
// seven* or *one hundred two hundred* give nothing. "a" counts only before a scale word at
// the start (*a hundred*), "and" only between a scale word and the tens and units after it
// (*two thousand and five*).
std::optional<Int> wordsToNumber(std::string_view text);

// The group reading: short groups written one after another (*nineteen eighty four* is
// 1984, *ten ten* is 1010); phrases with a scale word and single groups read as above.
std::optional<Int> wordsToNumberAviation(std::string_view text);

// The standard reading as a signed 64-bit value, the width the dates, times, money and
// measures write; nothing for a value beyond it.
std::optional<std::int64_t> wordsToInt64(std::string_view text);

// The grammar over lower-case words from which the "a" and "and" of the number have
// already been dropped.
std::optional<Int> grammaticalWordsToNumber(const std::vector<std::string_view>& words);

// The digit of a single-digit word ("zero", "oh", "o", "one" ... "nine").
std::optional<char> singleDigitChar(std::string_view word);

// The cardinal parser of one span: its written digits by `reading`, with "minus" or
// "negative" in front for a sign. A run of single-digit words is written digit for digit,
// leading zeros kept. A lone "zero", and "Twelve" with a capital, stay as spoken.
std::optional<std::string> parseWithReading(std::string_view text, Reading reading);

// Table lookups of one lower-case word: `onesTable` (0 to 19), `tensTable` (20 to 90) and `scalesTable`
// (hundred and up).
std::optional<int> onesValue(std::string_view word);
std::optional<int> tensValue(std::string_view word);
std::optional<Int> scaleValue(std::string_view word);

// The words of a lower-case number phrase with the "a" and "and" that belong to the number
// dropped; nothing when either stands where no number has it, or when there are no words.
std::optional<std::vector<std::string_view>> numberWords(std::string_view lowerText);

// Decimal digits of a value, "-" in front when negative.
std::string toString(Int value);

// True for a number the text already writes in digits, as cased recognizer output mixes them
// with words: "4", "1,299", "2.5".
bool isWrittenNumber(std::string_view token);

// A sign word before a number written in digits (*minus 4*, *negative 2.5*) as the signed
// number: -4, -2.5. Nothing for any other lower-case text.
std::optional<std::string> signedWrittenNumber(std::string_view lowerText);

}  // namespace text_processing::itn::en::cardinal
