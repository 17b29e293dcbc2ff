// Fixed spoken phrases and their written forms: *doctor* dr., *for example* e.g., *s and p
// five hundred* S&P 500.
//
// The table is built once on first use; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::itn::en::whitelist {

// Replaces the first whole-word occurrence of each phrase, in table order ("doctors" and
// "saintly" are left alone); a few phrases count only as the whole text. Nothing when no
// phrase occurs.
std::optional<std::string> parse(std::string_view text);

// The written form when the whole text is one phrase, with a capital when the text begins
// with one (*Doctor* gives Dr.); nothing otherwise. The sentence pipeline uses this form, so
// a phrase replaces its own words and the words around it are read by the other parsers.
std::optional<std::string> parsePhrase(std::string_view text);

}  // namespace text_processing::itn::en::whitelist
