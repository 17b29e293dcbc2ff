// Reading a key of a ".desktop" file (the XDG desktop-entry format). Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of `key` in the "[Desktop Entry]" group of `contents` (spaces around "="
// dropped), when present. Localized keys ("Name[de]") are other keys.
std::optional<std::string> desktopEntryValue(std::string_view contents, std::string_view key);

}  // namespace platform
