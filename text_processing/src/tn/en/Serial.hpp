// Codes mixing letters, digits and a few symbols: ABC-123 "ABC-one hundred twenty three",
// A1B2 "A one B two", 9/A "nine per A", beta-4.2 "beta four point two".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::serial {

// Appends the spoken tokens of one segment (a piece between "-" and "/"); false when it
// cannot be read.
bool renderSegment(std::string_view segment, std::string& output);

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::serial
