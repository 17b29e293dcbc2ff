// Spelled letters followed by a number (*b two* is b2, *F sixteen* F16) and a number followed
// by a punctuation mark (*twenty five,* is "25 ,"). Used by the one-expression pipeline only.
//
// Stateless; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::itn::en::word {

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::itn::en::word
