// The byte-level alphabet: the fixed map between the 256 byte values and 256 printable
// characters in which byte-level tokenizers write their tokens (0x21-0x7E, 0xA1-0xAC and
// 0xAE-0xFF map to themselves; the other 68 bytes, in order, to U+0100 ... U+0143).
// Process-wide constants built once under one-time initialization; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tallow::byte_level {

// Byte value → its character as UTF-8.
const std::array<std::string, 256>& byteEncoder();
// Character (UTF-8) → byte value.
const std::unordered_map<std::string, std::uint8_t>& byteDecoder();

// Every byte of the text replaced by its character.
std::string encode(std::string_view text);
// Every character of the text mapped back to its byte; characters outside the alphabet are
// copied unchanged as UTF-8.
std::string decodeToBytes(std::string_view text);

}  // namespace tallow::byte_level
