// United States street addresses: 123 N Main St, Springfield, IL 62704 "one twenty three
// North Main Street, Springfield, Illinois six two seven zero four".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::address {

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::address
