/*
 * Builds the classifier and verbalizer for prices. The classifier writes the currency symbol, the
 * whole units and any cents as separate fields, with the symbol before or after the amount as each
 * currency has it. The verbalizer expects the currency field first, because it fixes the number
 * system and the nouns for the rest. Small weights settle the cases where several readings accept
 * the same digits; the cheapest one wins.
 */
#include <algorithm>

#include "text_processing/grammars/Classes.hpp"

namespace grammars {

namespace {

// A price: whole units, and cents unless they are "00".
Fst amount(Readings& readings) {
  const Language& language = readings.language();
  const Fst d = digit();
  const Fst nonZero = anyByteOf("123456789");
  // Two digits that are not both zero: "10" to "99" through the first branch, "01" to "09" through
  // the second. "00" matches neither, so "5,00" leaves just the whole units and no cents field for
  // the verbalizer to read.
  const Fst notZeroZero = unionOf({concat({nonZero, d}), concat({accept("0"), nonZero})});
  const Fst cents = concat({drop(language.decimalSeparator), field("fractional_part", notZeroZero)});
  return concat({field("integer_part", readings.digits()),
                 optional(unionOf({drop(language.decimalSeparator + "00"), cents}))});
}

// `singular` after a value of exactly one (`one` reads it), else `plural` after `words`.
Fst agreeing(const std::string& key, const Fst& one, const Fst& words, const std::string& singular,
             const std::string& plural, const std::string& sp) {
  // `words` may accept the value one as well. The 0.5 on the plural path then makes the singular
  // win, while other values have the plural path alone.
  return unionOf({concat({readField(key, one), insert(sp + singular)}),
                  weighted(concat({readField(key, words), insert(sp + plural)}), 0.5f)});
}

Fst currencyField(const Currency& currency) {
  return cross(currency.symbol, "currency_maj: \"" + currency.symbol + "\" ");
}

// The whole units after a scale word, with the language's preposition: "un million d'euros".
Fst afterScale(const Language& language, const Fst& words, const std::string& plural) {
  const Fst text = star(unionOf({anyCharExcept(""), anyByteOf(" ")}));
  // Composing on the output side keeps just those numbers whose words end in one of the scale
  // words: "un million" passes, "un million deux" does not.
  const Fst scaled = compose(words, concat({text, acceptAny(language.moneyScales)}));
  // At 0.4 this beats the ordinary plural at 0.5, so a number ending in a scale word gets the
  // preposition although both paths read it.
  return weighted(concat({readField("integer_part", scaled), insert(language.ofCurrency(plural) + plural)}),
                  0.4f);
}

}  // namespace

Fst moneyAfterSigns(Readings& readings, const std::vector<const Currency*>& currencies) {
  std::vector<Fst> signs;
  for (const Currency* currency : currencies) signs.push_back(currencyField(*currency));
  return block("money", concat({unionOf(signs), optional(drop(" ")), amount(readings)}));
}

ClassGrammar moneyClass(Readings& readings) {
  const Language& language = readings.language();
  const std::string& sp = language.space;
  std::vector<const Currency*> before;
  std::vector<Fst> after;
  for (const auto& currency : language.currencies) {
    if (currency.before)
      before.push_back(&currency);
    else
      after.push_back(currencyField(currency));
  }
  std::vector<Fst> forms;
  if (!before.empty()) forms.push_back(moneyAfterSigns(readings, before));
  if (!after.empty())
    forms.push_back(block("money", concat({amount(readings), optional(drop(" ")), unionOf(after)})));

  // The currency comes first here, so only its own reading of the amount is tried. Symbols
  // and codes of one currency ("€", "EUR", "eur") share one copy of its reading.
  std::vector<const Currency*> readers;
  std::vector<std::vector<std::string>> symbols;
  for (const auto& currency : language.currencies) {
    // The symbol and its side are left out of the comparison on purpose: they do not change the
    // words. The number system is compared by address.
    auto same = std::find_if(readers.begin(), readers.end(), [&](const Currency* other) {
      return other->major == currency.major && other->majorPlural == currency.majorPlural &&
             other->minor == currency.minor && other->minorPlural == currency.minorPlural &&
             other->reading == currency.reading;
    });
    if (same == readers.end()) {
      readers.push_back(&currency);
      symbols.emplace_back();
      // push_back may have moved the storage and invalidated `same`, so it is taken again before
      // it serves as an index into the parallel `symbols`.
      same = readers.end() - 1;
    }
    auto& written = symbols[static_cast<std::size_t>(same - readers.begin())];
    if (std::find(written.begin(), written.end(), currency.symbol) == written.end())
      written.push_back(currency.symbol);
  }
  std::vector<Fst> spoken;
  for (std::size_t i = 0; i < readers.size(); ++i) {
    const Currency& currency = *readers[i];
    const NumberSystem& system = currency.reading ? *currency.reading : language.cardinal;
    const std::string one = spell(system, 1);
    Pairs cents;
    // Keys are padded to two digits to match what the classifier writes: 5 becomes "05".
    for (int c = 1; c <= 99; ++c)
      cents.emplace_back((c < 10 ? "0" : "") + std::to_string(c), spell(system, c));
    Fst major = agreeing("integer_part", cross("1", one), readings.words(&system), currency.major,
                         currency.majorPlural, sp);
    if (!language.moneyScales.empty())
      major = unionOf({major, afterScale(language, readings.words(&system), currency.majorPlural)});
    const Fst minor = agreeing("fractional_part", cross("01", one), stringMap(cents), currency.minor,
                               currency.minorPlural, sp);
    std::vector<Fst> dropped;
    for (const auto& symbol : symbols[i]) dropped.push_back(drop("currency_maj: \"" + symbol + "\" "));
    // No whole units: the cents alone ("0,99 €" is "neunundneunzig Cent").
    const Fst centsAlone = concat({readField("integer_part", drop("0")), minor});
    spoken.push_back(concat(
        {unionOf(dropped), unionOf({concat({major, optional(concat({insert(sp), minor}))}), centsAlone})}));
  }
  return {unionOf(forms), readBlock("money", unionOf(spoken))};
}

}  // namespace grammars
