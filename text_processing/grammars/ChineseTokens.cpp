#include "text_processing/grammars/ChineseTokens.hpp"

#include <algorithm>
#include <map>

#include "text_processing/grammars/Classes.hpp"
#include "text_processing/grammars/ExtraTokens.hpp"

namespace grammars::zh {

namespace {

Fst month(const Language& language) {
  return smallNumbers(12, [&](int m) { return language.months[static_cast<std::size_t>(m - 1)]; });
}

// The written forms of an era suffix, in small and capital letters, with or without dots.
std::vector<std::string> suffixForms(const std::vector<std::string>& letters) {
  std::vector<std::string> forms;
  for (const auto& plain : letters) {
    std::string upper = plain;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    for (const auto& word : {plain, upper}) {
      std::string dotted;
      for (char c : word) dotted += std::string(1, c) + ".";
      forms.insert(forms.end(), {word, dotted, dotted.substr(0, dotted.size() - 1)});
    }
  }
  return forms;
}

Fst dropAny(const std::vector<std::string>& texts) {
  Pairs pairs;
  for (const auto& t : texts) pairs.emplace_back(t, "");
  return stringMap(pairs);
}

// A whole number, or one with decimals, read as a number: "2.3" -> "二点三".
Fst numberWords(Readings& readings) {
  const Language& language = readings.language();
  const Fst whole = compose(readings.digits(), readings.words());
  return concat({whole, optional(concat({cross(language.decimalSeparator, language.point),
                                         compose(plainDigits(), readings.digitByDigit())}))});
}

const std::vector<std::string> kScales{"万", "亿", "十万", "百万", "千万", "万亿"};

}  // namespace

Fst eraYears(const Language& language) {
  const Fst year = digitNames(language.digits, "", 1, 4);
  const Fst day = concat({smallNumbers(31, language.day), unionOf({accept("日"), accept("号")})});
  // "1066", "1066年", "44年3月", "44年3月15日": the year's 年 is said whether it is written or not.
  const Fst date = concat(
      {year,
       unionOf({insert("年"),
                concat({accept("年"), optional(concat({month(language), accept("月"), optional(day)}))})})});
  const Fst suffixSpace = optional(drop(" "));
  const Fst afterYear =
      unionOf({concat({insert("公元"), date, suffixSpace, dropAny(suffixForms({"ad", "ce"}))}),
               concat({insert("公元前"), date, suffixSpace, dropAny(suffixForms({"bc", "bce"}))})});
  // Written before the year, the era is kept; the year is read digit by digit as any year.
  const Fst beforeYear =
      concat({unionOf({accept("公元前"), accept("公元")}), optional(drop(" ")), year, accept("年")});
  return nameToken(unionOf({afterYear, beforeYear}));
}

Fst twoDigitYearDates(const Language& language) {
  const Fst year = field("year", digitNames(language.digits, "", 2, 2));
  std::vector<Fst> layouts;
  for (const char* separator : {"/", ".", "-", "·"}) {
    layouts.push_back(concat({year, drop(separator), field("month", month(language)), drop(separator),
                              field("day", smallNumbers(31, language.day))}));
  }
  return tokenOf(block("date", unionOf(layouts)));
}

Fst timesWithSeconds(const Language& language) {
  Pairs hours;
  for (int h = 0; h <= 23; ++h) {
    hours.emplace_back(std::to_string(h), language.hour(h) + "点");
    if (h < 10) hours.emplace_back(twoDigits(h), language.hour(h) + "点");
  }
  // Minutes and seconds without the 零 of a leading zero: "02:45:09" -> 两点四十五分九秒.
  const auto sixty = [&](const std::string& unit) {
    Pairs pairs;
    for (int n = 0; n <= 59; ++n)
      pairs.emplace_back(twoDigits(n), spell(language.cardinal, static_cast<unsigned long long>(n)) + unit);
    return stringMap(pairs);
  };
  return nameToken(concat({stringMap(hours), drop(":"), sixty("分"), drop(":"), sixty("秒")}));
}

Fst scaledAmounts(Readings& readings) {
  const Language& language = readings.language();
  const Fst whole = compose(readings.digits(), readings.words());
  const Fst number = numberWords(readings);
  const Fst scale = acceptAny(kScales);
  // Two decimals are the cents of the money class; one or three and more are a number's.
  const Fst notCents = concat({whole, cross(language.decimalSeparator, language.point),
                               compose(unionOf({digit(), repeat(digit(), 3, 12)}), readings.digitByDigit())});
  const Fst value = unionOf({concat({number, scale}), notCents});
  std::vector<Fst> amounts;
  for (const auto& currency : language.currencies) {
    if (currency.before) {
      amounts.push_back(
          concat({drop(currency.symbol), optional(drop(" ")), value, insert(currency.majorPlural)}));
    } else {
      amounts.push_back(concat({value, optional(drop(" ")), cross(currency.symbol, currency.majorPlural)}));
    }
  }
  return nameToken(unionOf(amounts));
}

std::vector<ExtraTokens> signAndCurrencyWord(Readings& readings, const std::vector<std::string>& words) {
  // The signs written before an amount, by the currency's word.
  std::map<std::string, std::vector<const Currency*>> signs;
  std::vector<std::string> symbols;
  for (const auto& currency : readings.language().currencies) {
    if (!currency.before) continue;
    signs[currency.major].push_back(&currency);
    symbols.push_back(currency.symbol);
  }
  std::vector<Fst> own;
  for (const auto& [major, currencies] : signs)
    own.push_back(concat({tokenOf(moneyAfterSigns(readings, currencies)), drop(major)}));
  // Costs a little more than the sign's own word, which keeps its cents.
  const Fst number = concat({numberWords(readings), optional(acceptAny(kScales))});
  const Fst other = nameToken(concat({dropAny(symbols), optional(drop(" ")), number, acceptAny(words)}));
  return {{unionOf(own), 0.8f}, {other, 0.85f}};
}

}  // namespace grammars::zh
