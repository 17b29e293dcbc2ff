// Single tokens mixing lower-case letters with digits, or holding symbols: abc123 "abc one
// two three", C++ "C plus plus", Q&A "Q and A".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::word {

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::word
