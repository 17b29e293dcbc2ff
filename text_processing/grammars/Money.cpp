#include <set>

#include "text_processing/grammars/Classes.hpp"

namespace grammars {

namespace {

// A price in one number reading: whole units, and cents when they are not "00".
Fst amount(Readings& readings, const NumberSystem* reading) {
  const Language& language = readings.language();
  const NumberSystem& system = reading ? *reading : language.cardinal;
  Pairs cents;
  for (int c = 1; c <= 99; ++c) cents.emplace_back((c < 10 ? "0" : "") + std::to_string(c), spell(system, c));
  const Fst fraction =
      unionOf({drop(language.decimalSeparator + "00"),
               concat({drop(language.decimalSeparator), field("fractional_part", stringMap(cents))})});
  return concat({field("integer_part", readings.number(reading)), optional(fraction)});
}

Fst symbolField(const Currency& currency) {
  return cross(currency.symbol, "currency_maj: \"" + currency.symbol + "\" ");
}

// Spoken as `singular` after a value of exactly one, else as `plural`.
Fst agreeing(const std::string& key, const std::string& one, const Fst& unitField,
             const std::string& singular, const std::string& plural, const std::string& sp) {
  return unionOf(
      {concat({readField(key, accept(one)), insert(sp), unitField, insert(singular)}),
       weighted(concat({readField(key, anyValue()), insert(sp), unitField, insert(plural)}), 0.5f)});
}

}  // namespace

ClassGrammar moneyClass(Readings& readings) {
  const Language& language = readings.language();
  const std::string& sp = language.space;
  std::set<const NumberSystem*> systems;
  for (const auto& currency : language.currencies) systems.insert(currency.reading);
  std::vector<Fst> forms;
  for (const NumberSystem* system : systems) {
    std::vector<Fst> before, after;
    for (const auto& currency : language.currencies) {
      if (currency.reading != system) continue;
      (currency.before ? before : after).push_back(symbolField(currency));
    }
    const Fst price = amount(readings, system);
    if (!before.empty()) forms.push_back(concat({unionOf(before), optional(drop(" ")), price}));
    if (!after.empty()) forms.push_back(concat({price, optional(drop(" ")), unionOf(after)}));
  }
  std::vector<Fst> spoken;
  for (const auto& currency : language.currencies) {
    const std::string one = spell(currency.reading ? *currency.reading : language.cardinal, 1);
    const Fst unit = drop("currency_maj: \"" + currency.symbol + "\" ");
    const Fst cents = optional(concat({insert(sp), agreeing("fractional_part", one, accept(""),
                                                            currency.minor, currency.minorPlural, sp)}));
    spoken.push_back(
        concat({agreeing("integer_part", one, unit, currency.major, currency.majorPlural, sp), cents}));
  }
  return {block("money", unionOf(forms)), readBlock("money", unionOf(spoken))};
}

}  // namespace grammars
