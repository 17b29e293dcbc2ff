// Small UTF-8 and Unicode-property helpers (ICU underneath).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::unicode {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Decodes UTF-8, replacing each ill-formed sequence with U+FFFD.
std::u32string decodeUtf8(std::string_view bytes);
std::string encodeUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t codePoint);

// The Unicode White_Space property (spaces, tabs, line breaks, no-break space, ...).
bool isWhitespace(char32_t codePoint);
// Space separators (general category Zs) and the tab: white space that does not break a line.
bool isSpaceOrTab(char32_t codePoint);

// `text` without leading and trailing White_Space characters.
std::string_view trimWhitespace(std::string_view text);

// The number of maximal runs of characters that are not White_Space.
std::size_t countWords(std::string_view text);

// Unicode default lower-casing (root locale).
std::string toLower(std::string_view text);

// The user-perceived characters (extended grapheme clusters) of UTF-8 text, in order.
std::vector<std::string> graphemeClusters(std::string_view text);

// Canonical composition (NFC): canonically equivalent texts come out byte-equal.
std::string normalizeNfc(std::string_view text);

// Compatibility composition (NFKC): also folds width variants, ligatures and the like.
std::string normalizeNfkc(std::string_view text);

}  // namespace platform::unicode
