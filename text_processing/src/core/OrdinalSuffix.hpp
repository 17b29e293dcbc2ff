// The English ordinal suffix of a number, which both directions write or check.
#pragma once

#include <cstdint>
#include <string_view>

namespace text_processing::text {

// "st", "nd", "rd" or "th" for `n` (11th to 13th of every hundred take "th"; a negative
// number takes its magnitude's suffix).
std::string_view ordinalSuffix(std::int64_t n);

}  // namespace text_processing::text
