/*
 * Checks that a spoken number with a unit becomes digits, a space and the unit symbol. The tables
 * cover the full path through measure::parse and tp_normalize, and the last test calls the two
 * steps beneath it, the symbol lookup and the split into number and unit. Symbols are compared
 * exactly, so a change of case or spacing in one fails its row.
 */
#include "tests/text_processing/ParserCases.hpp"
#include "text_processing/src/itn/en/Measure.hpp"

namespace text_processing::itn::en {
namespace {

using testing::expectCases;

// A "per" unit is built from its parts, as in km/h or kgf/cm², but miles per hour has the fixed
// symbol mph. Square and cubic metric units take a raised digit, while feet and miles take "sq" in
// front. With no unit before "per" the slash follows the number: 5 /m². "five seconds" is refused
// and stays in words, and a bare "five" is left for the pipeline to write as 5.
TEST(MeasureTest, QuantitiesWithTheirUnitSymbol) {
  expectCases(measure::parse, {
                                  {"five kilometers", "5 km"},
                                  {"one kilometer", "1 km"},
                                  {"five kilo watt hours", "5 kWh"},
                                  {"twenty degrees celsius", "20 °C"},
                                  {"minus five degrees celsius", "-5 °C"},
                                  {"sixty miles per hour", "60 mph"},
                                  {"minus five miles per hour", "-5 mph"},
                                  {"five meters per second", "5 m/s"},
                                  {"sixty kilometers per hour", "60 km/h"},
                                  {"ten kilometers per liter", "10 km/l"},
                                  {"ten square feet", "10 sq ft"},
                                  {"two square miles", "2 sq mi"},
                                  {"five square meters", "5 m²"},
                                  {"two point five square meters", "2.5 m²"},
                                  {"three cubic centimeters", "3 cm³"},
                                  {"five per square meter", "5 /m²"},
                                  {"five per cubic meter", "5 /m³"},
                                  {"five kilograms force per square centimeter", "5 kgf/cm²"},
                                  {"two point five liters", "2.5 l"},
                                  {"minus three point five meters", "-3.5 m"},
                                  {"five percent", "5 %"},
                                  {"five seconds", nullptr},
                                  {"five", nullptr, "5"},
                                  {"five bananas", nullptr},
                              });
}

// Symbols as they are written: case tells mega from milli and bytes from bits.
TEST(MeasureTest, UnitSymbolsAreTheStandardOnes) {
  // A prefix may stand as its own word, so "giga watt hours" gives GWh just as "gigawatts" gives
  // GW. Kilo is a small k in both kB and kb, leaving the last letter to tell bytes from bits.
  // Gigabits per second becomes Gbps, without the slash that m/s has.
  expectCases(measure::parse, {
                                  {"five megawatts", "5 MW"},
                                  {"two gigawatts", "2 GW"},
                                  {"three giga watt hours", "3 GWh"},
                                  {"five millivolts", "5 mV"},
                                  {"five volts", "5 V"},
                                  {"three mega siemens", "3 MS"},
                                  {"ten gigabytes", "10 GB"},
                                  {"ten megabytes", "10 MB"},
                                  {"ten kilobytes", "10 kB"},
                                  {"ten gigabits", "10 Gb"},
                                  {"ten megabits", "10 Mb"},
                                  {"ten kilobits", "10 kb"},
                                  {"two petabytes", "2 PB"},
                                  {"eight bytes", "8 B"},
                                  {"fifty hertz", "50 Hz"},
                                  {"five megahertz", "5 MHz"},
                                  {"ten gigabits per second", "10 Gbps"},
                              });
}

// Lookup takes singular and plural names alike and ignores spaces around them. An unknown unit
// gives nullopt instead of the name itself.
TEST(MeasureTest, UnitLookup) {
  EXPECT_EQ(measure::getUnitSymbol("kilo watt hour"), "kWh");
  EXPECT_EQ(measure::getUnitSymbol("byte"), "B");
  // Seconds do have a symbol here, so the refusal of "five seconds" in the table above does not
  // come from a missing entry.
  EXPECT_EQ(measure::getUnitSymbol(" seconds "), "s");
  EXPECT_EQ(measure::getUnitSymbol("deci meters"), "dm");
  EXPECT_EQ(measure::getUnitSymbol("parsecs"), std::nullopt);
  // The number comes back as text with its sign already applied, apart from the symbol; the space
  // between them in the written form, as in "-3.5 m", is not part of either half.
  EXPECT_EQ(measure::parseNumberAndUnit("minus five meters"),
            std::make_pair(std::string("-5"), std::string("m")));
}

}  // namespace
}  // namespace text_processing::itn::en
