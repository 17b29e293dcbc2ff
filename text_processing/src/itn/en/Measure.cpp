/*
 * Splits a lower-cased phrase into number words and unit words, reads each half on its own and
 * joins the results with the right spacing. A phrase first has to end in a known unit word; then
 * parseSteps tries the forms built with "per", and parseNumberAndUnit takes whatever that leaves
 * unread. Both read numbers through readNumber and depend on the one ordered unit table, with a
 * second table of extra words that getUnitSymbol consults. The tables and the set of last words
 * are static and hold views of string literals, so views and pointers into them stay valid.
 */
#include "text_processing/src/itn/en/Measure.hpp"

#include <unordered_map>
#include <unordered_set>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"
#include "text_processing/src/itn/en/Decimal.hpp"

namespace text_processing::itn::en::measure {
namespace {

// These words are found only through getUnitSymbol, that is, after "per", "square" or "cubic". A
// plain measure is matched against getUnitMappings alone, so *five meters per minute* is 5 m/min,
// while *five minutes* is left unread here.
const std::unordered_map<std::string_view, std::string_view>& extraUnitWords() {
  // A table laid out by hand.
  // clang-format off
  static const std::unordered_map<std::string_view, std::string_view> table{
      {"foot", "ft"},         {"feet", "ft"},         {"mile", "mi"},         {"miles", "mi"},
      {"hour", "h"},          {"hours", "h"},         {"gram", "g"},          {"grams", "g"},
      {"meter", "m"},         {"meters", "m"},        {"liter", "l"},         {"liters", "l"},
      {"litre", "l"},         {"litres", "l"},        {"second", "s"},        {"seconds", "s"},
      {"minute", "min"},      {"minutes", "min"},     {"hectare", "ha"},      {"hectares", "ha"},
      {"kilogram", "kg"},     {"kilograms", "kg"},    {"kilometer", "km"},    {"kilometers", "km"},
      {"decimeter", "dm"},    {"decimeters", "dm"},   {"deci meter", "dm"},   {"deci meters", "dm"},
      {"centimeter", "cm"},   {"centimeters", "cm"},  {"millimeter", "mm"},   {"millimeters", "mm"},
      {"micrometer", "μm"},   {"micrometers", "μm"},  {"nanometer", "nm"},    {"nanometers", "nm"},
      {"milliliter", "ml"},   {"milliliters", "ml"}};
  // clang-format on
  return table;
}

// Every unit a text can end with ends with one of these words; a span whose last word is none
// of them is no measure, which spares the table scan for nearly every span of a sentence.
const std::unordered_set<std::string_view>& unitLastWords() {
  // The set is derived from both tables, so a unit added to either one passes the check in parse
  // without a change here.
  static const std::unordered_set<std::string_view> words = [] {
    std::unordered_set<std::string_view> set;
    for (const auto& mapping : getUnitMappings()) {
      std::string_view word = text::lastWord(mapping.spoken);
      set.insert(word);
      // The plural "s" is dropped in the same way as in getUnitSymbol. Otherwise *five meters per
      // gigabyte* would be turned away at the door, although getUnitSymbol knows "gigabyte" from
      // the entry " gigabytes".
      while (word.ends_with('s')) {
        word.remove_suffix(1);
        set.insert(word);
      }
    }
    for (const auto& [words, symbol] : extraUnitWords()) set.insert(text::lastWord(words));
    set.insert("centimeter");
    return set;
  }();
  return words;
}

// Number words as written digits: with "point" through the decimal reading (1.5, .5),
// otherwise as a whole number.
std::optional<std::string> readNumber(std::string_view words) {
  // Trimming comes first because callers cut the text at different places, and a leading space
  // would hide a "point " at the start.
  words = text::trim(words);
  if (words.find(" point ") != std::string_view::npos || (words.size() > 5 && words.starts_with("point "))) {
    return decimal::parsePointDecimal(words);
  }
  auto value = cardinal::wordsToNumber(words);
  if (!value) return std::nullopt;
  // The cast to a 64-bit integer keeps decimal places out of the written number; fractions come
  // only from the branch above.
  return std::to_string(static_cast<std::int64_t>(*value));
}

// " per square " and " per cubic ": *five per square meter* is 5 /m².
std::optional<std::string> perPower(std::string_view lower, std::string_view phrase, std::string_view power) {
  // All the text before the phrase has to read as a number and all the text after it as a unit; if
  // either half fails, nothing is written. In *five per square meter* the halves are "five" and
  // "meter", which give "5", " /", "m" and "²".
  const auto at = lower.find(phrase);
  if (at == std::string_view::npos) return std::nullopt;
  auto number = readNumber(lower.substr(0, at));
  auto unit = getUnitSymbol(lower.substr(at + phrase.size()));
  if (!number || !unit) return std::nullopt;
  return *number + " /" + *unit + std::string(power);
}

// The special forms come before the general split at " per ", since they contain that word too. An
// empty result does not end the reading: parse then hands the same text to parseNumberAndUnit.
std::optional<std::string> parseSteps(std::string_view lower) {
  if (lower.size() > 14 && lower.ends_with(" miles per hour")) {
    auto number = readNumber(lower.substr(0, lower.size() - 15));
    return number ? std::optional<std::string>(*number + " mph") : std::nullopt;
  }
  // This has to be tested before " per square ", which is part of it: perPower would take "five
  // kilograms force" for the number and fail.
  constexpr std::string_view kForcePerArea = " kilograms force per square centimeter";
  if (lower.size() >= kForcePerArea.size() && lower.ends_with(kForcePerArea)) {
    auto number = readNumber(lower.substr(0, lower.size() - kForcePerArea.size()));
    return number ? std::optional<std::string>(*number + " kgf/cm²") : std::nullopt;
  }
  if (lower.find(" per square ") != std::string_view::npos) return perPower(lower, " per square ", "²");
  if (lower.find(" per cubic ") != std::string_view::npos) return perPower(lower, " per cubic ", "³");
  const auto per = lower.find(" per ");
  if (per == std::string_view::npos) return std::nullopt;
  // Units whose name holds "per" have a symbol of their own: gigabits per second are Gbps.
  for (const auto& mapping : getUnitMappings()) {
    // Without this exit *five gigabits per second* would be split into 5 Gb and s and come out as
    // 5 Gb/s. Returning nothing lets parseNumberAndUnit match the whole unit name and write 5
    // Gbps.
    if (mapping.spoken.find(" per ") != std::string_view::npos && lower.ends_with(mapping.spoken))
      return std::nullopt;
  }
  // The left half carries number and unit, the right half a unit alone. *five meters per second*
  // splits at index 11 into "five meters" and, five characters on, "second", which gives 5 m/s.
  auto first = parseNumberAndUnit(lower.substr(0, per));
  auto second = getUnitSymbol(lower.substr(per + 5));
  if (!first || !second) return std::nullopt;
  return first->first + " " + first->second + "/" + *second;
}

}  // namespace

// An entry that ends with another entry has to stand before it. If " hours" came before " kilo
// watt hours", *five kilo watt hours* would match " hours" and leave "five kilo watt" as the
// number. The leading space keeps a match at a word boundary, so " meters" does not match inside
// "kilometers".
const std::vector<UnitMapping>& getUnitMappings() {
  // A table laid out by hand.
  // clang-format off
  static const std::vector<UnitMapping> table{
      {" kilo watt hours", "kWh"},      {" giga watt hours", "GWh"},       {" mega watt hours", "MWh"},
      {" watt hours", "Wh"},            {" kilograms force", "kgf"},       {" astronomical units", "au"},
      {" miles per hour", "mph"},       {" kilometers per hour", "km/h"},  {" square kilometers", "km²"},
      {" square kilometer", "km²"},     {" square meters", "m²"},          {" square meter", "m²"},
      {" square feet", "sq ft"},        {" square foot", "sq ft"},         {" square miles", "sq mi"},
      {" square mile", "sq mi"},        {" cubic meters", "m³"},           {" cubic meter", "m³"},
      {" cubic deci meters", "dm³"},    {" cubic decimeters", "dm³"},      {" peta bytes", "PB"},
      {" petabytes", "PB"},             {" giga bytes", "GB"},             {" gigabytes", "GB"},
      {" mega bytes", "MB"},            {" megabytes", "MB"},              {" kilo bytes", "kB"},
      {" kilobytes", "kB"},             {" kilobits", "kb"},               {" megabits", "Mb"},
      {" gigabits", "Gb"},              {" bytes", "B"},                   {" megawatts", "MW"},
      {" megawatt", "MW"},              {" kilowatts", "kW"},              {" kilowatt", "kW"},
      {" gigawatts", "GW"},             {" watts", "W"},                   {" watt", "W"},
      {" horsepower", "hp"},            {" gigabits per second", "Gbps"},  {" gigabit per second", "Gbps"},
      {" megabits per second", "Mbps"}, {" megabit per second", "Mbps"},   {" degrees celsius", "°C"},
      {" degree celsius", "°C"},        {" degrees fahrenheit", "°F"},     {" degree fahrenheit", "°F"},
      {" kelvin", "K"},                 {" megahertz", "MHz"},             {" kilohertz", "kHz"},
      {" hertz", "Hz"},                 {" milli volt", "mV"},             {" millivolts", "mV"},
      {" volts", "V"},                  {" volt", "V"},                    {" mega siemens", "MS"},
      {" micrometers", "μm"},           {" micrometer", "μm"},             {" nanometers", "nm"},
      {" nanometer", "nm"},             {" millimeters", "mm"},            {" millimeter", "mm"},
      {" centimeters", "cm"},           {" centimeter", "cm"},             {" kilometers", "km"},
      {" kilometer", "km"},             {" meters", "m"},                  {" meter", "m"},
      {" feet", "ft"},                  {" foot", "ft"},                   {" miles", "mi"},
      {" mile", "mi"},                  {" ounces", "oz"},                 {" ounce", "oz"},
      {" kilograms", "kg"},             {" kilogram", "kg"},               {" grams", "g"},
      {" gram", "g"},                   {" kilo liters", "kl"},            {" milliliters", "ml"},
      {" milliliter", "ml"},            {" liters", "l"},                  {" liter", "l"},
      {" c c", "cc"},                   {" hectares", "ha"},               {" hectare", "ha"},
      {" hours", "h"},                  {" hour", "h"},                    {" lumens", "lm"},
      {" lumen", "lm"},                 {" percent", "%"}};
  // clang-format on
  return table;
}

// The words have to equal an entry as a whole, unlike the match by ending in parseNumberAndUnit.
// The main table is asked before the extra words, so it decides when both know a word.
std::optional<std::string> getUnitSymbol(std::string_view unitWords) {
  unitWords = text::trim(unitWords);
  for (const auto& mapping : getUnitMappings()) {
    const std::string_view spoken = text::trim(mapping.spoken);
    // Entries listed only in the plural are found in the singular as well: " gigabytes" also
    // answers to "gigabyte".
    std::string_view singular = spoken;
    while (singular.ends_with('s')) singular.remove_suffix(1);
    if (spoken == unitWords || singular == unitWords) return std::string(mapping.symbol);
  }
  const auto& extra = extraUnitWords();
  auto found = extra.find(unitWords);
  if (found != extra.end()) return std::string(found->second);
  return std::nullopt;
}

// Expects lower-case text, as the comparisons are exact. The sign is set aside first and put back
// in front of the digits at the end, so *minus five kilometers* gives "-5" and "km".
std::optional<std::pair<std::string, std::string>> parseNumberAndUnit(std::string_view text) {
  bool negative = false;
  if (text.size() > 5 && text.starts_with("minus ")) {
    text.remove_prefix(6);
    negative = true;
  }
  std::string_view numberWords;
  std::string unit;
  // The last occurrence is taken, so that only the unit follows the word.
  const auto square = text.rfind(" square ");
  const auto cubic = text.rfind(" cubic ");
  if (text.size() > 14 && text.ends_with(" miles per hour")) {
    numberWords = text.substr(0, text.size() - 15);
    unit = "mph";
  } else if (square != std::string_view::npos) {
    // The offset 8 is the length of " square ". An unknown unit after the word ends the reading;
    // the table scan further down is not tried.
    auto symbol = getUnitSymbol(text.substr(square + 8));
    if (!symbol) return std::nullopt;
    numberWords = text.substr(0, square);
    // Feet and miles take "sq" in front instead of a raised two: *ten square feet* has the symbol
    // "ft" and becomes "sq ft", while *ten square meters* becomes "m²".
    unit = *symbol == "ft" ? "sq ft" : *symbol == "mi" ? "sq mi" : *symbol + "²";
  } else if (cubic != std::string_view::npos) {
    // Going through getUnitSymbol makes the extra words usable here: "deci meters" gives "dm", and
    // so dm³.
    auto symbol = getUnitSymbol(text.substr(cubic + 7));
    if (!symbol) return std::nullopt;
    numberWords = text.substr(0, cubic);
    unit = *symbol + "³";
  } else {
    // The ending has to match exactly, plural "s" included, so a singular that is to be read in a
    // plain measure needs an entry of its own.
    const UnitMapping* match = nullptr;
    for (const auto& mapping : getUnitMappings()) {
      if (text.ends_with(mapping.spoken)) {
        match = &mapping;
        break;
      }
    }
    if (!match) return std::nullopt;
    numberWords = text::trim(text.substr(0, text.size() - match->spoken.size()));
    unit = std::string(match->symbol);
  }
  auto number = readNumber(numberWords);
  if (!number) return std::nullopt;
  return std::make_pair((negative ? "-" : "") + *number, std::move(unit));
}

std::optional<std::string> parse(std::string_view text) {
  const text::Phrase phrase(text);
  const std::string_view lower = phrase.lower();
  // This check only saves work. The set has to cover every unit the later steps can read, since a
  // word absent from it stops the reading here.
  if (!unitLastWords().contains(text::lastWord(lower))) return std::nullopt;
  if (auto written = parseSteps(lower)) return written;
  auto measured = parseNumberAndUnit(lower);
  if (!measured) return std::nullopt;
  return measured->first + " " + measured->second;
}

}  // namespace text_processing::itn::en::measure
