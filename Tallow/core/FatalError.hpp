// A caller's contract violation: writes the message to standard error and stops the
// process. Thread-safe.
#pragma once

#include <string_view>

namespace tallow {

[[noreturn]] void fatalError(std::string_view message);

}  // namespace tallow
