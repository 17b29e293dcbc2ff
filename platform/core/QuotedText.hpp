// A text from a file, quoted for an error message: one short line whatever the file holds.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` in double quotes, printable ASCII kept and every other byte (control characters,
// line breaks, non-ASCII), quote and backslash written as \xNN; past 64 bytes it is cut and
// its whole length said: "xxxx…" (10485760 bytes).
std::string quotedText(std::string_view text);

}  // namespace platform
