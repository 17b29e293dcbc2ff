// Written clock times: 3:30 "three thirty", 3:05 pm "three oh five PM", 10:00 "ten
// o'clock", 9am EST "nine AM EST", 1:05:01 "one hour five minutes and one second".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::time {

// A trimmed decimal number with an optional leading "+", or nothing.
std::optional<std::uint32_t> parseU32(std::string_view text);

std::string spellHourMinute(std::uint32_t hour, std::uint32_t minute, bool sayOclock);

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::time
