// Amounts with a leading currency sign ($4.50, £1.50, US$3 million, $2.5k, $15/hr).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::money {

// A whole amount: "and" before tens and units after the thousands (1005 "one thousand and
// five").
std::string amountWords(std::int64_t value);

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::money
