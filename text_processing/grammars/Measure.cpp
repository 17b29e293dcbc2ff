/*
 * Builds both directions of reading a measure: a classifier that turns a written number and unit
 * symbol into tagged fields, and a verbalizer that turns those fields into words. The units field
 * carries the symbol as written from one to the other, so both sides must spell its tag alike. The
 * number system attached to a unit decides how its number is worded. A separate helper extends a
 * unit table with other letter cases of its symbols.
 */
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "text_processing/grammars/Classes.hpp"

namespace grammars {

namespace {

// The number of a measure, whole or decimal, in the unit's reading.
Fst measureNumber(Readings& readings, const NumberSystem& system) {
  const Language& language = readings.language();
  const Fst& words = readings.words(&system);
  // With unitDecimalsAsCardinal set, the whole part of a decimal is read with the default words
  // instead of the unit's system; whole numbers keep the unit's system either way.
  const Fst& wholePart = language.unitDecimalsAsCardinal ? readings.words() : words;
  return unionOf({readCardinalBlock(language, words), readDecimalBlock(readings, wholePart)});
}

// A unit spoken before its number ("百分之五"): a minus sign still comes first ("负百分之五").
Fst readAfterUnitWord(Readings& readings, const Fst& words, const std::string& unitWord) {
  const Language& language = readings.language();
  const std::string& sp = language.space;
  // The minus has to be placed inside this head: the unit word is inserted ahead of the number, so
  // a sign left to the number's own reading would land after it.
  const Fst head = unionOf({concat({drop("negative: \"-\" "), insert(language.minus + sp + unitWord + sp)}),
                            insert(unitWord + sp)});
  const Fst cardinal = readBlock("cardinal", concat({head, readField("integer", words)}));
  const Fst decimal =
      readBlock("decimal", concat({head, readField("integer_part", words), insert(sp + language.point + sp),
                                   readField("fractional_part", readings.digitByDigit())}));
  return unionOf({cardinal, decimal});
}

}  // namespace

// Returns the table followed by the case variants that have one clear meaning. A form already in
// the table or in `taken` is never added, so an existing symbol keeps its reading. Only ASCII
// letters change case.
std::vector<Unit> withOtherCases(const std::vector<Unit>& units, const std::vector<std::string>& taken) {
  auto recased = [](std::string text, bool upper) {
    for (char& c : text) {
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  };
  std::set<std::string> symbols(taken.begin(), taken.end());
  for (const auto& unit : units) symbols.insert(unit.symbol);
  std::map<std::string, std::vector<const Unit*>> variants;
  for (const auto& unit : units) {
    const std::string& s = unit.symbol;
    // One-byte symbols are left alone, since "m" and "M" may be different units. In the default C
    // locale a symbol starting with a sign or a multi-byte character, such as "%" or "µg", is
    // skipped too.
    if (s.size() < 2 || !std::isalpha(static_cast<unsigned char>(s[0]))) continue;
    std::set<std::string> forms{recased(s, false), recased(s, true)};
    // Kilo- units are often written with a capital: "Kg", "Km", "Kwh".
    if (s[0] == 'k') forms.insert("K" + s.substr(1));
    for (const auto& form : forms) {
      if (!symbols.count(form)) variants[form].push_back(&unit);
    }
  }
  std::vector<Unit> all = units;
  for (const auto& [form, readers] : variants) {
    const Unit& first = *readers.front();
    bool same = true;
    for (const Unit* unit : readers) {
      same = same && unit->singular == first.singular && unit->plural == first.plural &&
             unit->reading == first.reading && unit->before == first.before;
    }
    // A form claimed by units with different words is ambiguous and gets no entry. With "Mb"
    // (megabit) and "MB" (megabyte) in the table, both produce "mb", their singulars differ, and
    // "mb" stays unread.
    if (!same) continue;
    Unit variant = first;
    variant.symbol = form;
    all.push_back(variant);
  }
  return all;
}

ClassGrammar measureClass(Readings& readings) {
  const Language& language = readings.language();
  const std::string& sp = language.space;
  std::vector<Fst> symbols;
  for (const auto& unit : language.units)
    symbols.push_back(cross(unit.symbol, "units: \"" + unit.symbol + "\" "));
  const Fst classify = concat(
      {unionOf({cardinalBlock(readings), decimalBlock(readings)}), optional(drop(" ")), unionOf(symbols)});
  // A unit spoken before its number comes first here, so only its own reading of the number
  // is tried. Units spoken after it are read number first: the units that share a reading
  // share one copy of it.
  std::vector<Fst> spoken;
  struct Reading {
    const NumberSystem* system;
    std::vector<Fst> singular, plural;
  };
  std::vector<Reading> after;  // in the order of the table
  for (const auto& unit : language.units) {
    const NumberSystem& system = unit.reading ? *unit.reading : language.cardinal;
    const Fst symbol = drop("units: \"" + unit.symbol + "\" ");
    if (unit.before) {
      spoken.push_back(concat({symbol, readAfterUnitWord(readings, readings.words(&system), unit.plural)}));
      continue;
    }
    // Systems are matched by address, not by content: two equal copies of a number system would
    // form two groups.
    auto reading =
        std::find_if(after.begin(), after.end(), [&](const Reading& r) { return r.system == &system; });
    if (reading == after.end()) reading = after.insert(after.end(), Reading{&system, {}, {}});
    reading->singular.push_back(concat({symbol, insert(sp + unit.singular)}));
    reading->plural.push_back(concat({symbol, insert(sp + unit.plural)}));
  }
  for (const auto& reading : after) {
    const Fst single = readBlock("cardinal", readField("integer", cross("1", spell(*reading.system, 1))));
    // The singular path costs nothing and the plural path 0.5, so where both accept "1" the
    // singular wins: "1 kg" takes the singular noun, "2 kg" has only the plural path.
    spoken.push_back(unionOf(
        {concat({single, unionOf(reading.singular)}),
         weighted(concat({measureNumber(readings, *reading.system), unionOf(reading.plural)}), 0.5f)}));
  }
  return {block("measure", classify), readBlock("measure", unionOf(spoken))};
}

}  // namespace grammars
