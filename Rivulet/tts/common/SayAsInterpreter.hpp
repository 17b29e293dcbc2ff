// Reads the content of a say-as element (or a number the English normalizer hands over)
// as English words, by its interpret-as kind: characters (or spell-out), cardinal (or
// number), ordinal, year, digits, date (formats mdy, dmy, ymd, md, dm, y, m, d), time
// (clock times and minute/second durations), telephone and fraction. Stateless and
// thread-safe; never fails: content a reading cannot make sense of comes back as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rivulet::SayAsInterpreter {

std::string interpret(std::string_view content, std::string_view interpretAs,
                      const std::optional<std::string>& format = std::nullopt);

}  // namespace rivulet::SayAsInterpreter
