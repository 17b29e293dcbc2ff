// Ranges, ratios, sums and dimensions: mid-1990s, 2+3, 1920x1080, $5-$10, 5-10 km, 1990-95,
// 4:5.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::range {

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::range
