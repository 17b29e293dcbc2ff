// Rewrites English text into the spelled-out form the LuxTTS grapheme-to-phoneme step
// reads: East Asian and typographic punctuation to ASCII, common abbreviations to words,
// and money, fractions, decimals, percentages, ordinals and numbers to English words.
// Pure functions over tables built once; thread-safe.
//
// The number pass leaves runs of spaces; the phoneme step ignores them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rivulet::LuxTtsEnglishNormalizer {

// Punctuation, then abbreviations, then numbers.
std::string normalize(std::string_view text);
std::string mapPunctuations(std::string_view text);
// "Dr" -> "doctor" and the like, as whole words in any letter case; a full stop after one
// stays. "St" is "street" after a word unless a capitalized name follows, else "saint".
std::string expandAbbreviations(std::string_view text);
std::string normalizeNumbers(std::string_view text);

// "one million, two hundred thirty-four thousand, five hundred sixty-seven"; "minus "
// before a negative value.
std::string cardinalWords(std::int64_t n);
// The last word made ordinal: "twenty-one" -> "twenty-first".
std::string ordinalize(std::string_view words);
// The leading digits of `text` as ordinal words; `text` itself when they do not read.
std::string ordinalWords(std::string_view text);
// Years read in pairs from 1001 to 2999 ("nineteen oh five"), other numbers as cardinals;
// surrounded by spaces.
std::string expandNumber(std::int64_t n);
// " one half ", " three quarters ", " three fifths ".
std::string expandFraction(std::int64_t numerator, std::int64_t denominator);
// The amount after "$": dollars and cents (".5" is fifty cents), in digits for the number
// pass; an amount with more than two cent digits reads as a decimal.
std::string expandDollars(std::string_view amount);

}  // namespace rivulet::LuxTtsEnglishNormalizer
