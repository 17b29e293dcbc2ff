// Conversions between UTF-8 text and UTF-16 code units for the binary-distinct strings.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tallow::utf16 {

std::u16string fromUtf8(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view units);
std::u32string scalars(std::u16string_view units);

}  // namespace tallow::utf16
