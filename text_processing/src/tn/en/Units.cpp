/*
 * Holds the two lookups that turn a written unit into spoken words. units gives a map whose
 * entries carry a singular and a plural form, and dimensionUnit scans a small table that has the
 * plural alone. Neither trims the text or changes its case, so it must arrive in the spelling of a
 * key. The tables overlap in part: "m³" is in both, "m2" only in the second.
 */
#include "text_processing/src/tn/en/Units.hpp"

#include <array>
#include <utility>

namespace text_processing::tn::en::measure {

// Initialisation of a static local runs once even when several threads make the first call
// together. The keys are views of string literals, which live as long as the program; a key made
// from a temporary string would dangle.
const std::unordered_map<std::string_view, UnitInfo>& units() {
  // Each pair is singular, then plural. Units whose word does not change repeat it ("hertz",
  // "percent"), so a caller can choose by the number without special cases. Case matters: "MHz",
  // "kW" and "C" would find nothing in lower case. A unit with several spellings has an entry for
  // each, as "ug", "µg" and "mcg" do for the microgram. Keys with a space, such as "fl oz", match
  // with exactly that one space.
  static const std::unordered_map<std::string_view, UnitInfo> kUnits = {
      {"mm", {"millimeter", "millimeters"}},
      {"cm", {"centimeter", "centimeters"}},
      {"m", {"meter", "meters"}},
      {"km", {"kilometer", "kilometers"}},
      {"in", {"inch", "inches"}},
      {"ft", {"foot", "feet"}},
      {"yd", {"yard", "yards"}},
      {"mi", {"mile", "miles"}},
      {"mg", {"milligram", "milligrams"}},
      {"ug", {"microgram", "micrograms"}},
      {"\u00b5g", {"microgram", "micrograms"}},
      {"mcg", {"microgram", "micrograms"}},
      {"g", {"gram", "grams"}},
      {"kg", {"kilogram", "kilograms"}},
      {"lb", {"pound", "pounds"}},
      {"lbs", {"pound", "pounds"}},
      {"oz", {"ounce", "ounces"}},
      {"fl oz", {"fluid ounce", "fluid ounces"}},
      {"t", {"ton", "tons"}},
      {"ml", {"milliliter", "milliliters"}},
      {"mL", {"milliliter", "milliliters"}},
      {"dl", {"deciliter", "deciliters"}},
      {"dL", {"deciliter", "deciliters"}},
      {"l", {"liter", "liters"}},
      {"L", {"liter", "liters"}},
      {"gal", {"gallon", "gallons"}},
      {"cc", {"c c", "c c"}},
      {"km/h", {"kilometer per hour", "kilometers per hour"}},
      {"kmh", {"kilometer per hour", "kilometers per hour"}},
      {"kph", {"kilometer per hour", "kilometers per hour"}},
      {"mph", {"mile per hour", "miles per hour"}},
      {"m/s", {"meter per second", "meters per second"}},
      {"mbps", {"megabit per second", "megabits per second"}},
      {"gbps", {"gigabit per second", "gigabits per second"}},
      {"kbps", {"kilobit per second", "kilobits per second"}},
      {"s", {"second", "seconds"}},
      {"sec", {"second", "seconds"}},
      {"min", {"minute", "minutes"}},
      {"h", {"hour", "hours"}},
      {"hr", {"hour", "hours"}},
      {"hrs", {"hour", "hours"}},
      {"yr", {"year", "years"}},
      {"yrs", {"year", "years"}},
      {"\u00b0C", {"degree Celsius", "degrees Celsius"}},
      {"C", {"degree Celsius", "degrees Celsius"}},
      {"\u00b0F", {"degree Fahrenheit", "degrees Fahrenheit"}},
      {"F", {"degree Fahrenheit", "degrees Fahrenheit"}},
      {"\u00b0K", {"kelvin", "kelvin"}},
      // The masculine ordinal sign is often typed for the degree sign.
      {"\u00baC", {"degree Celsius", "degrees Celsius"}},
      {"\u00baF", {"degree Fahrenheit", "degrees Fahrenheit"}},
      {"\u00b0", {"degree", "degrees"}},
      {"\u00ba", {"degree", "degrees"}},
      {"KB", {"kilobyte", "kilobytes"}},
      {"MB", {"megabyte", "megabytes"}},
      {"GB", {"gigabyte", "gigabytes"}},
      {"TB", {"terabyte", "terabytes"}},
      {"sq ft", {"square foot", "square feet"}},
      {"sq m", {"square meter", "square meters"}},
      {"sq km", {"square kilometer", "square kilometers"}},
      {"mm\u00b3", {"cubic millimeter", "cubic millimeters"}},
      {"cm\u00b3", {"cubic centimeter", "cubic centimeters"}},
      {"m\u00b3", {"cubic meter", "cubic meters"}},
      {"km\u00b3", {"cubic kilometer", "cubic kilometers"}},
      {"Hz", {"hertz", "hertz"}},
      {"kHz", {"kilohertz", "kilohertz"}},
      {"MHz", {"megahertz", "megahertz"}},
      {"GHz", {"gigahertz", "gigahertz"}},
      {"psi", {"p s i", "p s i"}},
      {"kW", {"kilowatt", "kilowatts"}},
      {"MW", {"megawatt", "megawatts"}},
      {"kWh", {"kilowatt hour", "kilowatt hours"}},
      {"kV", {"kilovolt", "kilovolts"}},
      {"mAh", {"milliamp hour", "milliamp hours"}},
      {"atm", {"atmosphere", "atmospheres"}},
      {"%", {"percent", "percent"}},
  };
  return kUnits;
}

// The result points to constant text, so it can be kept after the call. "ft2" gives "square feet",
// while plain "ft" is a length and gives nothing.
std::optional<std::string_view> dimensionUnit(std::string_view unit) {
  // The size must equal the number of entries: a larger one would still compile and leave empty
  // keys at the end, which an empty unit would then match.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kDimensionUnits = {{
      {"m2", "square meters"},
      {"m\u00b2", "square meters"},
      {"km2", "square kilometers"},
      {"km\u00b2", "square kilometers"},
      {"cm2", "square centimeters"},
      {"cm\u00b2", "square centimeters"},
      {"mm2", "square millimeters"},
      {"mm\u00b2", "square millimeters"},
      {"ft2", "square feet"},
      {"m3", "cubic meters"},
      {"m\u00b3", "cubic meters"},
      {"km3", "cubic kilometers"},
      {"km\u00b3", "cubic kilometers"},
  }};
  for (const auto& [key, words] : kDimensionUnits)
    if (key == unit) return words;
  return std::nullopt;
}

}  // namespace text_processing::tn::en::measure
