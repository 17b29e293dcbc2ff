// The 177-symbol alphabet of the StyleTTS2 models: the pad "$", 16 punctuation marks (the
// space among them), the ASCII letters and 108 phonetic characters. A symbol's id is its
// position. Characters are grapheme clusters compared by canonical equivalence, so an
// apostrophe with a combining vertical line below is one symbol of its own. Stateless
// after a thread-safe first use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet::StyleTTS2TextCleaner {

inline constexpr std::string_view padSymbol = "$";

// The symbols in id order.
const std::vector<std::string>& symbols();
// 177.
std::size_t vocabularySize();
// The id of one character, or -1 when it is not a symbol.
std::int32_t idOf(std::string_view character);

// One id per character of `text` that is a symbol (others are dropped), after the pad id 0
// when `prependPad` is set.
std::vector<std::int32_t> encode(std::string_view text, bool prependPad);

}  // namespace rivulet::StyleTTS2TextCleaner
