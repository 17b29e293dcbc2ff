#include "text_processing/grammars/Classes.hpp"

namespace grammars {

ClassGrammar measureClass(Readings& readings) {
  const Language& language = readings.language();
  const std::string& sp = language.space;
  std::vector<Fst> symbols;
  for (const auto& unit : language.units)
    symbols.push_back(cross(unit.symbol, "units: \"" + unit.symbol + "\" "));
  const Fst classify = concat(
      {unionOf({cardinalBlock(readings), decimalBlock(readings)}), optional(drop(" ")), unionOf(symbols)});
  // The unit comes first here, so only its own reading of the number is tried.
  std::vector<Fst> spoken;
  for (const auto& unit : language.units) {
    const NumberSystem& system = unit.reading ? *unit.reading : language.cardinal;
    const Fst& words = readings.words(&system);
    const Fst symbol = drop("units: \"" + unit.symbol + "\" ");
    const Fst number = unionOf({readCardinalBlock(language, words), readDecimalBlock(readings, words)});
    if (unit.before) {
      spoken.push_back(concat({symbol, insert(unit.plural + sp), number}));
      continue;
    }
    const Fst single = readBlock("cardinal", readField("integer", cross("1", spell(system, 1))));
    spoken.push_back(concat({symbol, unionOf({concat({single, insert(sp + unit.singular)}),
                                              weighted(concat({number, insert(sp + unit.plural)}), 0.5f)})}));
  }
  return {block("measure", classify), readBlock("measure", unionOf(spoken))};
}

}  // namespace grammars
