// English number words for every written-to-spoken parser: a plain cardinal reading, a
// reading with "and" before the last tens and units, and a digit-by-digit reading. Words
// are lower case and separated by one space, never by hyphens or commas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text_processing/src/tn/en/Digits.hpp"

namespace text_processing::tn::en {

// The word of 0 to 19.
std::string_view unitWord(unsigned value);

// One group of 0 to 1999 (1500 is "fifteen hundred"); empty for 0.
std::string chunkToWords(std::uint32_t value);

// The plain cardinal words of any signed 64-bit value ("minus" for a negative one).
std::string numberToWords(std::int64_t value);

// The words with "and" in the last group (123 is "one hundred and twenty three"). Values
// of 2×10^21 and more have no reading here and give nothing.
std::optional<std::string> numberToWordsAnd(U128 value);

// The word of every ASCII digit of `text`, in order; every other character is dropped.
std::string spellDigits(std::string_view text);

}  // namespace text_processing::tn::en
