// Spoken clock times written as hours and minutes: *half past three* 03:30, *ten to five*
// 04:50, *five o'clock p m* 05:00 p.m., *nine a m g m t* 09:00 a.m. gmt.
//
// Stateless; safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text_processing::itn::en::time {

std::optional<std::string> parse(std::string_view text);

// True when a lower-case text ends with a meridiem (" a m", " pm", " in the evening", ...)
// or a time zone ("g m t", "est", ...): only such a time may carry ordinary words before it
// (*Call at ten to five p m*).
bool endsWithMeridiemOrZone(std::string_view lower);

// Two-digit hour and minute joined by ":", then the meridiem and the zone when not empty,
// each after one space.
std::string formatTime(std::int64_t hour, std::int64_t minute, std::string_view meridiem,
                       std::string_view zone);

}  // namespace text_processing::itn::en::time
