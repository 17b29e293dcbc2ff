/*
 * Builds a character from UTF-8 and renders it back, as plain text or as a form that lists its
 * UTF-16 units in hex.
 */
#include "Tallow/text/BinaryDistinctCharacter.hpp"

#include <cstdio>

#include "Tallow/text/Utf16.hpp"

namespace tallow {

BinaryDistinctCharacter BinaryDistinctCharacter::fromText(std::string_view text) {
  return BinaryDistinctCharacter(utf16::fromUtf8(text));
}

std::string BinaryDistinctCharacter::string() const { return utf16::toUtf8(bytes_); }

std::string BinaryDistinctCharacter::description() const {
  std::string units;
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    char buffer[16];
    // The width is a minimum, so U+3042 prints four digits; the longest result is 8 characters
    // plus the terminator.
    std::snprintf(buffer, sizeof(buffer), "\"0x%02X\"", static_cast<unsigned>(bytes_[i]));
    if (i > 0) units += ", ";
    units += buffer;
  }
  return "BinaryDistinctCharacter('" + string() + "', bytes: [" + units + "])";
}

}  // namespace tallow
