// Spoken numbers with a fractional part (*one point five* is 1.5) and whole numbers before a
// large scale word (*one point five million* is 1.5 million).
//
// Stateless; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::itn::en::decimal {

std::optional<std::string> parse(std::string_view text);

// The reading of a lower-case phrase with "point": sign, whole part and fraction digits
// (1.5, -2.5, .5). Nothing without a point or when a word does not read.
std::optional<std::string> parsePointDecimal(std::string_view text);

}  // namespace text_processing::itn::en::decimal
