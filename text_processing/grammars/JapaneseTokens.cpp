/*
 * Builds Japanese tokens by joining small pieces that drop the written signs and insert the spoken
 * words. Text already in spoken order is wrapped by nameToken, while fractions fill numerator and
 * denominator fields in written order. Roots and fractions take their numbers from numberWords;
 * months, days and era years come from smallNumbers tables with a fixed limit. rangesBeforeANumber
 * also takes eraLetters as one of its right-hand sides, so a change to era dates reaches ranges
 * too.
 */
#include "text_processing/grammars/JapaneseTokens.hpp"

#include "text_processing/grammars/Classes.hpp"

namespace grammars::ja {

namespace {

Fst waveDash() { return unionOf({drop("〜"), drop("～"), drop("~")}); }

Fst numberWords(Readings& readings) { return compose(readings.digits(), readings.words()); }

}  // namespace

// The dash and the token after it are read as one piece, so から is inserted only where one of the
// listed right-hand sides follows.
Fst rangesBeforeANumber(Readings& readings, const std::vector<std::string>& eras) {
  std::vector<Fst> right{tokenOf(dateClass(readings).classify),
                         tokenOf(cardinalBlock(readings)),
                         tokenOf(decimalBlock(readings)),
                         tokenOf(timeClass(readings).classify),
                         tokenOf(moneyClass(readings).classify),
                         tokenOf(measureClass(readings).classify),
                         concat({nameToken(acceptAny(eras)), tokenOf(cardinalBlock(readings))}),
                         eraLetters(readings.language())};
  return concat(
      {nameToken(concat({waveDash(), insert("から")})), optional(dropWhitespace()), unionOf(right)});
}

Fst roots(Readings& readings) {
  const Language& language = readings.language();
  const Fst root = concat({drop("√"), insert("ルート"), numberWords(readings)});
  const Fst plain = nameToken(concat({optional(cross("-", language.minus)), root}));
  // Here the minus is a field of the block, not spoken text as in `plain`, and ルート stays inside
  // the numerator's value.
  const Fst fraction =
      tokenOf(block("fraction", concat({optional(negative()), field("numerator", root), fractionBar(),
                                        field("denominator", numberWords(readings))})));
  return unionOf({plain, fraction});
}

Fst weekdayGroups(const Pairs& days) {
  const Fst day = stringMap(days);
  const Fst separator = unionOf({concat({waveDash(), insert("から")}), drop("・"), drop("、")});
  const Fst open = unionOf({drop("("), drop("（")});
  const Fst close = unionOf({drop(")"), drop("）")});
  // `plus` asks for a second day, so a lone "(土)" does not match.
  return nameToken(concat({open, day, plus(concat({separator, day})), close}));
}

Fst slashDatesBeforeAWeekday(const Language& language, const Pairs& days) {
  // The number counts from 1 and the table from 0: "12" takes months[11], so the table needs
  // twelve entries.
  const Fst date =
      concat({smallNumbers(12, [&](int m) { return language.months[static_cast<std::size_t>(m - 1)]; }),
              insert("月"), drop("/"), smallNumbers(31, language.day), insert("日")});
  const Fst open = unionOf({drop("("), drop("（")});
  const Fst close = unionOf({drop(")"), drop("）")});
  return nameToken(concat({date, open, stringMap(days), close}));
}

Fst eraLetters(const Language& language) {
  const Fst era = stringMap({{"R.", "令和"}, {"H.", "平成"}, {"S.", "昭和"}, {"T.", "大正"}, {"M.", "明治"}});
  const Fst year =
      smallNumbers(99, [&](int y) { return spell(language.cardinal, static_cast<unsigned long long>(y)); });
  const Fst date = concat(
      {drop("."), smallNumbers(12, [&](int m) { return language.months[static_cast<std::size_t>(m - 1)]; }),
       insert("月"), drop("."), smallNumbers(31, language.day), insert("日")});
  // A written 年 is dropped and one is inserted either way, so "H.15" and "H.15年" give the same
  // text.
  return nameToken(concat({era, year, unionOf({drop("年"), accept("")}), insert("年"), optional(date)}));
}

Fst fractions(Readings& readings) {
  const Fst words = numberWords(readings);
  // Denominators past a hundred, and one, which the shared class leaves: "3/1000" -> 千分の三,
  // "1/1" -> 一分の一.
  const Fst large =
      compose(unionOf({accept("1"), concat({anyByteOf("123456789"), repeat(digit(), 2, 3)})}), words);
  // With `large` the denominator is 1 or runs from 100 to 9999: a nonzero digit and two or three
  // more.
  const Fst wide = tokenOf(block("fraction", concat({optional(negative()), field("numerator", words),
                                                     fractionBar(), field("denominator", large)})));
  Pairs units;
  for (const auto& unit : readings.language().units) {
    // The unit word is added after the fraction, so units spoken before the number are left out.
    if (!unit.before) units.emplace_back(unit.symbol, unit.singular);
  }
  // A decimal over or under the bar: "0.5/2" -> 二分の零点五, "2/0.5" -> 零点五分の二.
  const Fst decimal =
      concat({words, cross(".", readings.language().point), compose(plus(digit()), readings.digitByDigit())});
  const auto decimalBar = [&](const Fst& over, const Fst& under) {
    return tokenOf(block("fraction", concat({optional(negative()), field("numerator", over), fractionBar(),
                                             field("denominator", under)})));
  };
  // At least one side has a decimal point here; two whole numbers are left to `wide` and the
  // shared class.
  const Fst decimals =
      unionOf({decimalBar(decimal, words), decimalBar(words, decimal), decimalBar(decimal, decimal)});
  const Fst fraction = unionOf({wide, decimals, tokenOf(fractionClass(readings).classify)});
  // The shared class's own fractions are offered only with a unit behind them. The unit becomes a
  // second token after the fraction's.
  return unionOf({wide, decimals, concat({fraction, optional(drop(" ")), nameToken(stringMap(units))})});
}

}  // namespace grammars::ja
