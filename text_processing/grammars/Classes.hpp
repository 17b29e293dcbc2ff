// One builder per class of written text. Each returns the classify side (written text to a
// tagged block) and the verbalize side (the serialized block to spoken words) for a language.
#pragma once

#include "text_processing/grammars/Fields.hpp"

namespace grammars {

ClassGrammar cardinalClass(Readings& readings);
ClassGrammar ordinalClass(Readings& readings);
ClassGrammar decimalClass(Readings& readings);
ClassGrammar fractionClass(Readings& readings);
ClassGrammar dateClass(Readings& readings);
ClassGrammar timeClass(Readings& readings);
ClassGrammar moneyClass(Readings& readings);
ClassGrammar measureClass(Readings& readings);
ClassGrammar telephoneClass(Readings& readings);
ClassGrammar electronicClass(Readings& readings);

// Verbalize side of the number blocks that measures nest.
Fst readCardinalBlock(const Language& language);
Fst readDecimalBlock(const Language& language);

}  // namespace grammars
