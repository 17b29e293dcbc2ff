// Written fractions and mixed numbers: 3/4 "three quarters", 2 1/2 "two and a half".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::fraction {

// One fraction, numerator "/" denominator; `mixed` when it follows a whole number.
std::optional<std::string> parseSimple(std::string_view text, bool mixed);

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::fraction
