// Written decimals (3.14, .5) and numbers with a scale suffix (1.5 million, 2.5 K).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::decimal {

// Plain integers without a suffix are declined: the cardinal parser reads them.
std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::decimal
