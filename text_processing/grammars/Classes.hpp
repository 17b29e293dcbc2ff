// One builder per class of written text. Each returns the classify side (written text to a
// tagged block) and the verbalize side (the serialized block to spoken words) for a language.
#pragma once

#include "text_processing/grammars/Fields.hpp"

namespace grammars {

ClassGrammar cardinalClass(Readings& readings);
ClassGrammar ordinalClass(Readings& readings);
ClassGrammar decimalClass(Readings& readings);
ClassGrammar fractionClass(Readings& readings);
// Classify side: the fraction block of a fraction character alone ("¾"), which may be glued
// to the whole part of a mixed number.
Fst fractionCharacterBlock(const Language& language);
ClassGrammar dateClass(Readings& readings);
ClassGrammar timeClass(Readings& readings);
ClassGrammar moneyClass(Readings& readings);
// Classify side: the money block of an amount after the sign of one of `currencies`
// ("$5.20"), which the money class's verbalizer speaks.
Fst moneyAfterSigns(Readings& readings, const std::vector<const Currency*>& currencies);
ClassGrammar measureClass(Readings& readings);
ClassGrammar telephoneClass(Readings& readings);
ClassGrammar electronicClass(Readings& readings);

// The units and the same symbols in other cases ("kwh", "KWH", "Kwh" beside "kWh"), where no
// unit is written so and no two units would share the spelling. Symbols of one letter and
// those that do not start with a Latin letter are kept as they are, and no other case takes a
// spelling in `taken` (a currency code: "SEK" is no "sek").
std::vector<Unit> withOtherCases(const std::vector<Unit>& units, const std::vector<std::string>& taken = {});

// Classify side: the date block of every layout, its day read by `day` (a language whose
// day changes with the words before it reads the other forms through this).
Fst dateBlock(const Language& language, const std::function<std::string(int)>& day);

// The number blocks that measures nest: classify and verbalize sides, the verbalize side
// reading the number with `words`.
Fst cardinalBlock(Readings& readings);
Fst decimalBlock(Readings& readings);
Fst readCardinalBlock(const Language& language, const Fst& words);
Fst readDecimalBlock(Readings& readings, const Fst& words);

}  // namespace grammars
