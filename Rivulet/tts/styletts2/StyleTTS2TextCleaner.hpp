// The 178-symbol alphabet of the StyleTTS2 models: the pad "$", 16 punctuation marks (the
// space among them), the ASCII letters and 109 phonetic characters. A symbol is one code
// point and its id is its position, read as the publisher's cleaner reads text: one id per
// code point, no normalization, so a letter with a combining mark gives two ids (the mark's
// when it is a symbol). The apostrophe stands twice (174 and 176); like the publisher's
// table it maps to the later position. Stateless after a thread-safe first use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet::StyleTTS2TextCleaner {

inline constexpr std::string_view padSymbol = "$";

// The symbols in id order, each one code point as UTF-8.
const std::vector<std::string>& symbols();
// 178.
std::size_t vocabularySize();
// The id of one code point given as UTF-8, or -1 when it is not a symbol (or not exactly
// one code point).
std::int32_t idOf(std::string_view character);

// One id per code point of `text` that is a symbol (others are dropped), after the pad id 0
// when `prependPad` is set.
std::vector<std::int32_t> encode(std::string_view text, bool prependPad);

}  // namespace rivulet::StyleTTS2TextCleaner
