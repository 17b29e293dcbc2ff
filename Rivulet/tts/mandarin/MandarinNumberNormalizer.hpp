// Numbers written in digits into spoken hanzi numerals: dates, clock times, money,
// percentages, fractions, negative numbers, decimals and integers, by an ordered list of
// rules. Text no rule matches comes back unchanged. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rivulet::MandarinNumberNormalizer {

std::string normalize(std::string_view text);
// 10^16 and above are read digit by digit.
std::string cardinal(std::int64_t value);
// An integer part (thousands commas allowed), optionally "." and a fraction read digit by digit.
std::string decimal(std::string_view numeral);
// Digits of any script one by one; "-" is 负, "." is 点; other characters are dropped.
std::string digitString(std::string_view text);

}  // namespace rivulet::MandarinNumberNormalizer
