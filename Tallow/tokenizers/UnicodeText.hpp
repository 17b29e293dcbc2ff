// Unicode services of the tokenizers over UTF-8 text: user-perceived characters (extended
// grapheme clusters), normalization forms, locale-independent lower-casing, mark removal,
// character properties and lossy UTF-8 decoding. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tallow::unicode_text {

// The characters of the text, in order; their concatenation is the text.
std::vector<std::string_view> characters(std::string_view text);
std::size_t characterCount(std::string_view text);

std::string nfc(std::string_view text);
std::string nfd(std::string_view text);
std::string nfkc(std::string_view text);
std::string nfkd(std::string_view text);
std::string lowercased(std::string_view text);
// NFD, then every combining mark (general category Mn) removed.
std::string strippingCombiningMarks(std::string_view text);
// Diacritic-insensitive folding: marks removed as above, then recomposed (NFC).
std::string foldingDiacritics(std::string_view text);

// The bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string decodeLossy(std::string_view bytes);
// The code points of the text (invalid bytes read as U+FFFD).
std::u32string codePoints(std::string_view text);
std::string fromCodePoints(std::u32string_view codePoints);
void append(std::string& out, char32_t codePoint);
// The first code point of the text, or 0 for the empty text.
char32_t firstCodePoint(std::string_view text);

bool isWhiteSpace(char32_t codePoint);      // the White_Space property
bool isSpaceSeparator(char32_t codePoint);  // general category Zs
bool isPunctuation(char32_t codePoint);     // general category P*
// The CJK ideograph blocks that the BERT-style rules surround with spaces.
bool isChineseCharacter(char32_t codePoint);

}  // namespace tallow::unicode_text
