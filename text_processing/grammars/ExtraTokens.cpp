/*
 * Builds the readings that span several tokens or need a special form: Roman numerals, ranges,
 * serial codes, digit names and mixed numbers. Most builders reuse the classify side of the shared
 * classes and wrap it in whole tokens, with plain name tokens for the words between. Others, such
 * as the Roman numerals, return only digits, for a caller to put into a field.
 */
#include "text_processing/grammars/ExtraTokens.hpp"

#include <algorithm>

#include "text_processing/grammars/Classes.hpp"

namespace grammars {

namespace {

std::string capitalLetters() {
  std::string letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters.push_back(c);
  return letters;
}

}  // namespace

// Takes the largest value that still fits, again and again. The table must stay in falling order
// with the subtractive pairs in it: 1994 gives M, CM, XC, IV. Zero or a negative number gives an
// empty string.
std::string romanOf(int n) {
  static const std::vector<std::pair<int, const char*>> values{
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  std::string out;
  for (const auto& [value, letters] : values) {
    while (n >= value) {
      out += letters;
      n -= value;
    }
  }
  return out;
}

Fst romanDigits(int min, int max, const std::string& letters, const std::vector<std::string>& except) {
  Pairs pairs;
  for (int n = min; n <= max; ++n) {
    const std::string roman = romanOf(n);
    // A numeral is skipped if it uses a letter outside the allowed set: with "IVX", 40 is left out
    // because it is "XL". The exceptions below compare the whole numeral, so leaving out "I" keeps
    // "II".
    if (roman.find_first_not_of(letters) != std::string::npos) continue;
    if (std::find(except.begin(), except.end(), roman) != except.end()) continue;
    pairs.emplace_back(roman, std::to_string(n));
  }
  return stringMap(pairs);
}

Fst romanCharacterDigits() {
  Pairs pairs;
  // The position gives the value, so the order must not change.
  const std::vector<std::string> characters{"Ⅰ", "Ⅱ", "Ⅲ", "Ⅳ", "Ⅴ", "Ⅵ", "Ⅶ", "Ⅷ", "Ⅸ", "Ⅹ", "Ⅺ", "Ⅻ"};
  for (std::size_t i = 0; i < characters.size(); ++i)
    pairs.emplace_back(characters[i], std::to_string(i + 1));
  return stringMap(pairs);
}

Fst cardinalToken(const Fst& digits) { return tokenOf(block("cardinal", field("integer", digits))); }

Fst rangeTokens(Readings& readings, const std::vector<std::string>& marks, const std::string& word,
                const std::vector<Fst>& moreRight) {
  const Language& language = readings.language();
  std::vector<Fst> left{cardinalClass(readings).classify};
  if (language.decimal) left.push_back(decimalClass(readings).classify);
  if (language.time) left.push_back(timeClass(readings).classify);
  // The right side starts as a copy of the left and then gains amounts and measures. A unit is
  // thus taken after the second number, as in "5-10 kg", but not after the first.
  std::vector<Fst> right = left;
  if (language.money) right.push_back(moneyClass(readings).classify);
  if (language.measure) right.push_back(measureClass(readings).classify);
  right.insert(right.end(), moreRight.begin(), moreRight.end());
  const Fst space = optional(drop(" "));
  std::vector<Fst> dropped;
  for (const auto& m : marks) dropped.push_back(drop(m));
  return concat({tokenOf(unionOf(left)), space, nameToken(concat({unionOf(dropped), insert(word)})), space,
                 tokenOf(unionOf(right))});
}

Fst serialTokens(Readings& readings) {
  const Fst d = digit();
  // Up to four digits are read as one number, so "A320" has a cardinal 320, while "B00123" is
  // spelled digit by digit.
  const Fst number = cardinalToken(concat({anyByteOf("123456789"), repeat(d, 0, 3)}));
  // A leading zero, or five digits and more.
  const Fst longRun =
      unionOf({concat({accept("0"), star(d)}), concat({anyByteOf("123456789"), repeat(d, 4, 4), star(d)})});
  const Fst spelled = nameToken(compose(longRun, readings.digitByDigit()));
  const Fst digits = unionOf({number, spelled});
  // Serial codes are written in capitals and digits, so an ordinary word leaves this path at
  // its second letter.
  const Fst capitals = nameToken(plus(anyByteOf(capitalLetters())));
  const Fst gap = optional(drop("-"));
  // Letters and digits must alternate, and at least one run of each is needed, so neither a plain
  // word nor a plain number matches. The hyphens between runs are optional and not spoken.
  const Fst fromLetters = concat(
      {capitals, gap, digits, star(concat({gap, capitals, gap, digits})), optional(concat({gap, capitals}))});
  const Fst fromDigits = concat(
      {digits, gap, capitals, star(concat({gap, digits, gap, capitals})), optional(concat({gap, digits}))});
  return unionOf({fromLetters, fromDigits});
}

Fst digitNames(const std::vector<std::string>& words, const std::string& space, int min, int max) {
  Pairs pairs;
  for (int d = 0; d < 10; ++d) pairs.emplace_back(std::to_string(d), words[static_cast<std::size_t>(d)]);
  const Fst one = stringMap(pairs);
  // The first digit stands outside the repeat, so spaces fall only between digits and both bounds
  // drop by one: 2 to 4 digits are one digit and 1 to 3 more. The minimum must be at least 1.
  return concat({one, repeat(concat({insert(space), one}), min - 1, max - 1)});
}

Fst mixedNumberTokens(Readings& readings, const std::string& word) {
  // In "2 3/4" the written space itself turns into the joining word. In "2¾" there is no space to
  // replace, so the word is inserted from nothing.
  const Fst spaced = concat({nameToken(cross(" ", word)), tokenOf(fractionClass(readings).classify)});
  const Fst glued = concat({nameToken(insert(word)), tokenOf(fractionCharacterBlock(readings.language()))});
  return concat({tokenOf(cardinalBlock(readings)), unionOf({spaced, glued})});
}

Fst wordTokens(const Pairs& written) { return nameToken(stringMap(written)); }

}  // namespace grammars
