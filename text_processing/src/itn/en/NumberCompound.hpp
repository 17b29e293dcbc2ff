// Number words joined by a hyphen, as cased recognizer output spells them: *twenty-five*,
// *Ninety-nine*, *twenty-first*.
//
// Stateless; safe to call from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace text_processing::itn::en::number_compound {

// Where the hyphen stands when a lower-case token is a tens word, a hyphen and a unit from
// one to nine, as a number word or as its ordinal (*forty-two*, *thirty-eighth*); nothing
// for any other token (*twenty-something*, *nine-to-five*).
std::optional<std::size_t> hyphenAt(std::string_view lowerToken);

}  // namespace text_processing::itn::en::number_compound
