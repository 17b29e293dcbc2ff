// Written equations: 2+2=4 "two plus two equals four".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::math {

// A text with "=" made of integers, ASCII words and the operators = + - * /.
std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::math
