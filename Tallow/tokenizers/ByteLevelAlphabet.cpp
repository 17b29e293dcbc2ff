/*
 * Translates between raw bytes and the byte-level alphabet in both directions. The forward and
 * inverse tables are built separately from the same test and the same counter starting at U+0100,
 * so they must change together or text no longer survives a round trip. Each table is a
 * function-local static filled on first use; encode reads the forward one and decodeToBytes the
 * inverse.
 */
#include "Tallow/tokenizers/ByteLevelAlphabet.hpp"

#include "Tallow/tokenizers/UnicodeText.hpp"

namespace tallow::byte_level {
namespace {

bool mapsToItself(int byte) {
  return (byte >= 0x21 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xAC) || byte >= 0xAE;
}

// Code point (U+0000 ... U+0143) → byte, or -1.
const std::array<int, 0x144>& pointToByte() {
  static const std::array<int, 0x144> table = [] {
    std::array<int, 0x144> out{};
    out.fill(-1);
    char32_t next = 0x100;
    // The counter advances only for bytes that do not map to themselves: 0x00 gets U+0100, a space
    // (0x20) gets U+0120, and 0xAD, the last of them, gets U+0143, the final index.
    for (int byte = 0; byte < 256; ++byte) out[mapsToItself(byte) ? byte : next++] = byte;
    return out;
  }();
  return table;
}

}  // namespace

const std::array<std::string, 256>& byteEncoder() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> out;
    char32_t next = 0x100;
    for (int byte = 0; byte < 256; ++byte) {
      const char32_t point = mapsToItself(byte) ? static_cast<char32_t>(byte) : next++;
      unicode_text::append(out[static_cast<std::size_t>(byte)], point);
    }
    return out;
  }();
  return table;
}

const std::unordered_map<std::string, std::uint8_t>& byteDecoder() {
  static const std::unordered_map<std::string, std::uint8_t> table = [] {
    std::unordered_map<std::string, std::uint8_t> forward;
    const auto& encoder = byteEncoder();
    for (int byte = 0; byte < 256; ++byte) forward.emplace(encoder[static_cast<std::size_t>(byte)], byte);
    return forward;
  }();
  return table;
}

std::string encode(std::string_view text) {
  const auto& encoder = byteEncoder();
  std::string out;
  out.reserve(text.size() * 2);
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
  for (char c : text) out += encoder[static_cast<unsigned char>(c)];
  return out;
}

std::string decodeToBytes(std::string_view text) {
  const auto& table = pointToByte();
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t point = lead;
    std::size_t length = 1;
    if (lead >= 0xC0 && lead < 0xE0 && i + 1 < text.size()) {
      // No alphabet character needs more than two bytes. For example C4 A0 gives (0x04 << 6) |
      // 0x20 = 0x120, which the table turns back into a space.
      point = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      length = 2;
    } else if (lead >= 0xE0) {
      length = lead < 0xF0 ? 3 : 4;
      point = 0x110000;  // outside the alphabet
    }
    if (point < table.size() && table[point] >= 0) {
      out.push_back(static_cast<char>(table[point]));
    } else {
      out.append(text.substr(i, std::min(length, text.size() - i)));
    }
    i += length;
  }
  return out;
}

}  // namespace tallow::byte_level
