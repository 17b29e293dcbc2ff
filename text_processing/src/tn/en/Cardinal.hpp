// Written whole numbers read aloud: 1234 as a quantity, 12345 and 0123 digit by digit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::cardinal {

// Digits with an optional leading "-". A quantity (negative, with commas grouping
// thousands, one digit, or up to four digits not starting with 0) reads with "and"; other
// digit strings, and commas that do not group thousands, read digit by digit. Values too
// large to read stay as written (nothing).
std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::cardinal
