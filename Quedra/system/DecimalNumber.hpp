// A number given on the command line, read strictly: an optional sign, digits with an
// optional point (at least one digit), an optional exponent, and nothing else. "inf",
// "nan", hexadecimal, white space and a value past the range of a double are no numbers.
// Reads the same whatever the process locale is. Pure function; thread-safe.
#pragma once

#include <optional>
#include <string_view>

namespace quedra {

std::optional<double> decimalNumber(std::string_view text);

}  // namespace quedra
