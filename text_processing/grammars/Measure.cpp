#include "text_processing/grammars/Classes.hpp"

namespace grammars {

namespace {

// A unit spoken before its number ("百分之五"): a minus sign still comes first ("负百分之五").
Fst readAfterUnitWord(Readings& readings, const Fst& words, const std::string& unitWord) {
  const Language& language = readings.language();
  const std::string& sp = language.space;
  const Fst head = unionOf({concat({drop("negative: \"-\" "), insert(language.minus + sp + unitWord + sp)}),
                            insert(unitWord + sp)});
  const Fst cardinal = readBlock("cardinal", concat({head, readField("integer", words)}));
  const Fst decimal =
      readBlock("decimal", concat({head, readField("integer_part", words), insert(sp + language.point + sp),
                                   readField("fractional_part", readings.digitByDigit())}));
  return unionOf({cardinal, decimal});
}

}  // namespace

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
      spoken.push_back(concat({symbol, readAfterUnitWord(readings, words, unit.plural)}));
      continue;
    }
    const Fst single = readBlock("cardinal", readField("integer", cross("1", spell(system, 1))));
    spoken.push_back(concat({symbol, unionOf({concat({single, insert(sp + unit.singular)}),
                                              weighted(concat({number, insert(sp + unit.plural)}), 0.5f)})}));
  }
  return {block("measure", classify), readBlock("measure", unionOf(spoken))};
}

}  // namespace grammars
