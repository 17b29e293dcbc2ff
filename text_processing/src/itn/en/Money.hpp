// Spoken amounts of money: dollars and cents with "$" (*five dollars and five cents* is
// $5.05), large dollar amounts with their scale word ($5.2 million), and large won, yen and
// yuan amounts (₩3 billion, ¥5 million, 1.5 billion yuan).
//
// Stateless; safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text_processing::itn::en::money {

std::optional<std::string> parse(std::string_view text);

// A whole-dollar amount: *twelve hundred* 1200, *five twenty* 520, else the cardinal reading.
std::optional<std::int64_t> parseMoneyNumber(std::string_view text);

// The digits of a run of single-digit words (*two five* gives 25); nothing for any other word.
std::optional<std::string> parseDecimalDigits(std::string_view text);

}  // namespace text_processing::itn::en::money
