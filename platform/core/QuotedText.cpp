/*
 * Escapes and cuts by bytes, not characters, so a multi-byte UTF-8 character becomes several
 * escapes.
 */
#include "platform/core/QuotedText.hpp"

#include <cstdio>

namespace platform {
namespace {

constexpr std::size_t kShownBytes = 64;

}  // namespace

std::string quotedText(std::string_view text) {
  std::string quoted = "\"";
  for (const char byte : text.substr(0, kShownBytes)) {
    // Where char is signed, byte 0xe9 would otherwise widen to a negative int and format as
    // ffffffe9 instead of e9.
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x20 && value < 0x7f && byte != '\\' && byte != '"') {
      quoted += byte;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", value);
      quoted += escaped;
    }
  }
  if (text.size() <= kShownBytes) return quoted + "\"";
  return quoted + "\u2026\" (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace platform
