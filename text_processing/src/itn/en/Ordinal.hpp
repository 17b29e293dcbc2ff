// Spoken English ordinals written as digits with their suffix: *twenty first* is 21st.
//
// Tables are built once on first use; safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text_processing::itn::en::ordinal {

// The written ordinal when the text ends with an ordinal word and the words before it read
// as a number; nothing otherwise.
std::optional<std::string> parse(std::string_view text);

// The value of one lower-case ordinal word ("first" 1, "twentieth" 20, "hundredth" 100).
std::optional<std::int64_t> ordinalWordValue(std::string_view word);

}  // namespace text_processing::itn::en::ordinal
