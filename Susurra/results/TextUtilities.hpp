// The compression ratio of a token list or a text: input bytes over the length of their raw
// DEFLATE stream (zlib, level 5). Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace susurra::TextUtilities {

// Each token as a signed 32-bit little-endian integer. A compression error gives +infinity.
float compressionRatio(const std::vector<std::int64_t>& tokens);
// The text's UTF-8 bytes; an empty text gives +infinity.
float compressionRatio(std::string_view text);

}  // namespace susurra::TextUtilities
