/*
 * Turns written fractions such as "3/4" or "¾" into a fraction block and reads that block back.
 * The spoken words are already chosen on the classify side, so the verbalize grammar only adds the
 * minus word and puts the fields in the language's order. fractionCharacterBlock offers the
 * reading of the single characters alone, without a sign.
 */
#include "text_processing/grammars/Classes.hpp"
#include "text_processing/src/core/FractionCharacters.hpp"

namespace grammars {

namespace {

Fst denominators(const Language& language, bool plural) {
  Pairs pairs;
  for (int d = 2; d <= 100; ++d) pairs.emplace_back(std::to_string(d), language.denominator(d, plural));
  return stringMap(pairs);
}

// A numerator of one, which some languages read apart from the cardinal.
std::string spoken(const Language& language, int numerator) {
  if (numerator == 1 && !language.fractionOne.empty()) return language.fractionOne;
  return spell(language.cardinal, static_cast<unsigned long long>(numerator));
}

// "¾" reads as "3/4" does.
Fst characters(const Language& language) {
  Pairs pairs;
  for (const auto& c : text_processing::text::fractionCharacters()) {
    pairs.emplace_back(c.character, "numerator: \"" + spoken(language, c.numerator) + "\" denominator: \"" +
                                        language.denominator(c.denominator, c.numerator != 1) + "\" ");
  }
  return stringMap(pairs);
}

}  // namespace

Fst fractionCharacterBlock(const Language& language) { return block("fraction", characters(language)); }

ClassGrammar fractionClass(Readings& readings) {
  const Language& language = readings.language();
  // One is left out here and read by `one` instead, so the two digit branches do not overlap:
  // "1/4" takes a singular denominator, "3/4" a plural one. Numerators have up to four digits,
  // denominators run from 2 to 100.
  const Fst numerator = numberWords(language.cardinal, 4, [](const std::string& d) { return d != "1"; });
  const Fst one = cross("1", spoken(language, 1));
  const Fst single =
      concat({field("numerator", one), fractionBar(), field("denominator", denominators(language, false))});
  const Fst many = concat(
      {field("numerator", numerator), fractionBar(), field("denominator", denominators(language, true))});
  const Fst classify =
      block("fraction", concat({optional(negative()), unionOf({single, many, characters(language)})}));
  const Fst verbalize = readBlock(
      "fraction", concat({readNegative(language), readSteps(language.fractionOrder, language.space)}));
  return {classify, verbalize};
}

}  // namespace grammars
