// Spoken quantities written with their unit symbol: *five kilometers* is 5 km, *sixty miles
// per hour* 60 mph, *five meters per second* 5 m/s, *ten square feet* 10 sq ft.
//
// The unit table is built once on first use; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace text_processing::itn::en::measure {

struct UnitMapping {
  std::string_view spoken;  // with one leading space: " kilometers"
  std::string_view symbol;  // "km"
};

std::optional<std::string> parse(std::string_view text);

// The number (digits, "-" in front for "minus") and the unit symbol of a lower-case text.
std::optional<std::pair<std::string, std::string>> parseNumberAndUnit(std::string_view text);

// The symbol of lower-case unit words: a table entry (also without its plural "s"), or one
// of the extra unit words ("seconds" s, "minutes" min, "litres" l, ...).
std::optional<std::string> getUnitSymbol(std::string_view unitWords);

// The unit table in matching order: the first entry that ends a text wins.
const std::vector<UnitMapping>& getUnitMappings();

}  // namespace text_processing::itn::en::measure
