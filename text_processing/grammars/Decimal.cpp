/*
 * Reads numbers with a decimal separator, the whole part as a number and the decimals either digit
 * by digit or, in some languages, as a number too. Which of the two applies is decided on the
 * classify side and carried to the verbalize side by a "grouped" feature inside the block. The two
 * sides must therefore agree on the feature's text and on the order of the fields.
 */
#include "text_processing/grammars/Classes.hpp"

namespace grammars {

namespace {

// Decimals read as one number after a grouped whole part: one to three digits, the first not
// zero ("0,05" keeps its zero digit by digit).
Fst numberDecimals() { return concat({anyByteOf("123456789"), repeat(digit(), 0, 2)}); }

// Written digits with at least one of the language's group separators.
Fst groupedInput(const Language& language) {
  std::vector<std::string> separators = language.moreGroupSeparators;
  separators.push_back(language.groupSeparator);
  const Fst separator = acceptAny(separators);
  // Where the separators stand is not checked here, so "1,2,3" passes; the composition with
  // readings.digits() decides which groupings count.
  return concat({plus(digit()), separator, star(unionOf({digit(), separator}))});
}

}  // namespace

Fst decimalBlock(Readings& readings) {
  const Language& language = readings.language();
  const Fst separator = drop(language.decimalSeparator);
  if (!language.groupedDecimalsAsNumber) {
    return block("decimal", concat({optional(negative()), field("integer_part", readings.digits()), separator,
                                    field("fractional_part", plainDigits())}));
  }
  const Fst grouped = compose(groupedInput(language), readings.digits());
  const Fst ungrouped = compose(plainDigits(), readings.digits());
  // These are the decimals that numberDecimals() does not take: a first digit of zero, or more
  // than three digits. After a grouped "1,234", the decimals "56" are read as a number, but "05"
  // and "5678" digit by digit.
  const Fst otherDecimals = unionOf({concat({accept("0"), star(digit())}), repeat(digit(), 4, 64)});
  // The three branches are an ungrouped whole part, a grouped one with decimals read by digit, and
  // a grouped one with decimals read as a number. The last puts its feature before the sign, where
  // readDecimalBlock() looks for it.
  return block("decimal", unionOf({concat({optional(negative()), field("integer_part", ungrouped), separator,
                                           field("fractional_part", plainDigits())}),
                                   concat({optional(negative()), field("integer_part", grouped), separator,
                                           field("fractional_part", otherDecimals)}),
                                   concat({field("morphosyntactic_features", insert("grouped")),
                                           optional(negative()), field("integer_part", grouped), separator,
                                           field("fractional_part", numberDecimals())})}));
}

ClassGrammar decimalClass(Readings& readings) {
  return {decimalBlock(readings), readDecimalBlock(readings, readings.words())};
}

Fst readDecimalBlock(Readings& readings, const Fst& words) {
  const Language& language = readings.language();
  const std::string& sp = language.space;
  const Fst point = insert(sp + language.point + sp);
  const Fst digitByDigit = concat({readNegative(language), readField("integer_part", words), point,
                                   readField("fractional_part", readings.digitByDigit())});
  if (!language.groupedDecimalsAsNumber) return readBlock("decimal", digitByDigit);
  // The feature is matched and dropped, so it is never spoken, and a block without it can only
  // take the digit by digit path.
  const Fst asNumber =
      concat({readField("morphosyntactic_features", drop("grouped")), readNegative(language),
              readField("integer_part", words), point, readField("fractional_part", readings.words())});
  return readBlock("decimal", unionOf({digitByDigit, asNumber}));
}

}  // namespace grammars
