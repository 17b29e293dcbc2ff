// Roman numerals after a word: after a keyword (Chapter IV) as a cardinal, after a
// capitalised name (Henry VIII) as an ordinal after "the".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::roman {

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::roman
