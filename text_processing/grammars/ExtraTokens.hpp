// Builders for the tokens a language adds to the shared classes: Roman numerals, ranges,
// serial codes, telephone layouts and fixed words such as abbreviations. Each returns whole
// `tokens { }` blocks that the shared verbalizers read, so a language only chooses its
// layouts and words.
#pragma once

#include <string>
#include <vector>

#include "text_processing/grammars/Fields.hpp"

namespace grammars {

// "XIV" for 14.
std::string romanOf(int n);

// Roman numerals, canonical and upper case, from `min` to `max`, written as their digits.
// Only numerals of the letters in `letters` are read, none of `except` (words and acronyms
// that look like numerals: "CD", "MIX").
Fst romanDigits(int min, int max, const std::string& letters, const std::vector<std::string>& except);
// The Roman numeral characters Ⅰ to Ⅻ, written as their digits.
Fst romanCharacterDigits();

// A cardinal token whose digits `digits` writes.
Fst cardinalToken(const Fst& digits);

// Two numbers (or times, amounts, measures) joined by one of `marks`, the mark read as
// `word`: "10-20" -> "zehn bis zwanzig". Spaces around the mark are allowed. `moreRight`: other
// class blocks the right side may be (a language's own money block).
Fst rangeTokens(Readings& readings, const std::vector<std::string>& marks, const std::string& word,
                const std::vector<Fst>& moreRight = {});

// Letters and digits run together ("A320", "COVID-19", "5G"): the letters kept as written,
// numbers up to four digits read as cardinals, longer digit runs or ones with a leading zero
// read digit by digit. Letters after digits are upper case, so "21e" stays an ordinal.
Fst serialTokens(Readings& readings);

// `min` to `max` digits read one by one with `words` (0 to 9), `space` between them.
Fst digitNames(const std::vector<std::string>& words, const std::string& space, int min, int max);

// A whole number and a fraction, a space between them read as `word`: "2 3/4" -> "二と四分の三";
// a fraction character may be glued to the number ("2½").
Fst mixedNumberTokens(Readings& readings, const std::string& word);

// Fixed written forms read as fixed words (abbreviations, weekday marks).
Fst wordTokens(const Pairs& written);

}  // namespace grammars
