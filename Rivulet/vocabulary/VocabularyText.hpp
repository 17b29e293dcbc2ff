// The text operations the rescorer compares and locates words with. Pure functions;
// thread-safe. A character is a user-perceived character (grapheme cluster) compared after
// canonical composition; lower-casing is the locale-independent Unicode mapping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet::VocabularyText {

// Lower-cased; letters, marks, numbers, "'" and "-" kept; a tab, LF or space becomes one
// space between kept characters; everything else (punctuation, symbols, CR, no-break space)
// is dropped without a space. "Hello,  World!" gives "hello world", "U.S.A." gives "usa".
std::string normalizeForSimilarity(std::string_view text);

// A text's characters as codes: a character of one scalar is that scalar, a longer one a code
// above U+10FFFF standing for exactly that character sequence in this process.
using CharacterCodes = std::u32string;

// The characters of a text, lower-cased: what stringSimilarity compares.
CharacterCodes comparableCharacters(std::string_view text);

// 1 - Levenshtein distance / longer character count of the lower-cased texts; 1 for two
// empty texts. Inputs are not normalized.
float stringSimilarity(std::string_view a, std::string_view b);
float stringSimilarity(const CharacterCodes& a, const CharacterCodes& b);

// Levenshtein distance over character lists, unit costs.
std::int64_t editDistance(const CharacterCodes& a, const CharacterCodes& b);
// The same, or nothing as soon as it is certain to exceed `limit`.
std::optional<std::int64_t> editDistanceWithin(const CharacterCodes& a, const CharacterCodes& b,
                                               std::int64_t limit);

// stringSimilarity when it can reach `floor`; otherwise nothing (then it is certainly below).
std::optional<float> similarityReaching(const CharacterCodes& a, const CharacterCodes& b, float floor);

// The replacement with an upper-cased first character when the original starts with an
// upper-case character and the replacement with a lower-case one; otherwise unchanged.
std::string preserveCapitalization(std::string_view original, std::string_view replacement);

// The text between two UTF-8 byte offsets; nothing when a bound is outside the text or inside
// a character.
std::optional<std::string> substring(std::string_view text, std::int64_t lower, std::int64_t upper);

struct ByteRange {
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The byte range of a word's lexical core inside `text` (the characters between `lower` and
// `upper`, byte offsets on character boundaries): leading quotation marks and trailing
// quotation marks and sentence punctuation (. , ; … 。 、 ；) are cut away, and both remaining
// ends must be letters, numbers, technical punctuation (# . @ % & * / \ _ - ` ' ’ ^) or math
// or currency symbols. Nothing otherwise.
std::optional<ByteRange> lexicalRange(std::string_view text, std::int64_t lower, std::int64_t upper);

// Places the words in order as literal substrings of the text with nothing but non-letters and
// non-numbers around and between them. When exactly one placement exists, each word's lexical
// range; otherwise (or when any word is empty) one absent entry per word. The search gives up
// after a bounded number of steps and then reports no placement.
std::vector<std::optional<ByteRange>> alignBaseWordsToUTF8Ranges(std::string_view text,
                                                                 const std::vector<std::string>& words);

// True when the piece starts with U+2581 or a space; the piece without that first character.
bool isWordBoundary(std::string_view piece);
std::string stripWordBoundaryPrefix(std::string_view piece);

}  // namespace rivulet::VocabularyText
