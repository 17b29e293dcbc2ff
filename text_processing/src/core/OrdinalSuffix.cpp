/*
 * Picks the suffix from the last two digits of the magnitude, so 112 gives "th" but 122 gives
 * "nd".
 */
#include "text_processing/src/core/OrdinalSuffix.hpp"

namespace text_processing::text {

std::string_view ordinalSuffix(std::int64_t n) {
  // Subtracting as unsigned keeps the smallest int64 from overflowing.
  const auto magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const auto lastTwo = magnitude % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return "th";
  switch (lastTwo % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

}  // namespace text_processing::text
