// The unit tables of the measure parser, built once on first use and read-only afterwards.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>

#include "text_processing/src/tn/en/Measure.hpp"

namespace text_processing::tn::en::measure {

// Unit text (exact, case-sensitive) to its words.
const std::unordered_map<std::string_view, UnitInfo>& units();

// The plural words of an area or volume unit of the dimension form ("m2", "km³").
std::optional<std::string_view> dimensionUnit(std::string_view unit);

}  // namespace text_processing::tn::en::measure
