#include "Quedra/delivery/PastableText.hpp"

namespace quedra {
namespace {

// Bytes of the multi-byte sequences to drop. In UTF-8, ASCII bytes and lead bytes never
// occur inside another character, so matching at any position is safe.
std::size_t droppedLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const std::size_t left = text.size() - at;
  const unsigned char first = byte(0);
  if ((first < 0x20 && first != '\n' && first != '\t') || first == 0x7F) return 1;
  if (first == 0xC2 && left >= 2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return 2;  // U+0080-U+009F
  if (first == 0xE2 && left >= 3) {
    if (byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) return 3;  // U+202A-U+202E
    if (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9) return 3;  // U+2066-U+2069
  }
  return 0;
}

}  // namespace

std::string pastableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t dropped = droppedLength(text, at)) {
      at += dropped;
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace quedra
