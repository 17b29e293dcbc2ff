// Written ordinals (21st, 1,000th) read aloud, and the ordinal word rule shared with the
// roman numeral, fraction and address parsers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::ordinal {

// Cardinal words with their last word made ordinal ("twenty one" becomes "twenty first";
// a last word outside the table takes "th").
std::string cardinalToOrdinal(std::string_view words);

// The ordinal words of `value` ("one hundred third").
std::string numberToOrdinalWords(std::int64_t value);

// Digits (commas allowed) with a lower-case suffix st, nd, rd or th. A suffix that does not
// fit the number is read after the number as written ("twenty one th").
std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::ordinal
