#include <set>

#include "text_processing/grammars/Classes.hpp"

namespace grammars {

ClassGrammar measureClass(Readings& readings) {
  const Language& language = readings.language();
  const std::string& sp = language.space;
  std::set<const NumberSystem*> systems;
  for (const auto& unit : language.units) systems.insert(unit.reading);
  std::vector<Fst> forms;
  for (const NumberSystem* system : systems) {
    std::vector<Fst> symbols;
    for (const auto& unit : language.units) {
      if (unit.reading == system) symbols.push_back(cross(unit.symbol, "units: \"" + unit.symbol + "\" "));
    }
    const Fst& number = readings.number(system);
    const Fst whole = block("cardinal", concat({optional(negative()), field("integer", number)}));
    const Fst decimal = block("decimal", concat({optional(negative()), field("integer_part", number),
                                                 drop(language.decimalSeparator),
                                                 field("fractional_part", readings.digitByDigit())}));
    forms.push_back(concat({unionOf({whole, decimal}), optional(drop(" ")), unionOf(symbols)}));
  }
  const Fst anyNumber = unionOf({readCardinalBlock(language), readDecimalBlock(language)});
  std::vector<Fst> spoken;
  for (const auto& unit : language.units) {
    const std::string one = spell(unit.reading ? *unit.reading : language.cardinal, 1);
    const Fst symbol = drop("units: \"" + unit.symbol + "\" ");
    const Fst single = readBlock("cardinal", readField("integer", accept(one)));
    if (unit.before) {
      spoken.push_back(concat({symbol, insert(unit.plural + sp), anyNumber}));
    } else {
      spoken.push_back(
          unionOf({concat({single, insert(sp), symbol, insert(unit.singular)}),
                   weighted(concat({anyNumber, insert(sp), symbol, insert(unit.plural)}), 0.5f)}));
    }
  }
  return {block("measure", unionOf(forms)), readBlock("measure", unionOf(spoken))};
}

}  // namespace grammars
