// Quantities with a unit (5 km, 20°C, 2.5 kg, 50%, 10x20 m2, 60 mi/hr, 2.5-inch).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::measure {

// The spoken words of one unit.
struct UnitInfo {
  std::string_view singular;
  std::string_view plural;
};

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::measure
