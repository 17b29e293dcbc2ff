/*
 * Supplies the text operations behind vocabulary matching: normalizing spellings, measuring how
 * alike two are, carrying over capitalization, and locating words in a transcript by byte offset.
 * Similarity works on character codes from comparableCharacters, so one code stands for one
 * visible character, and the bounded edit distance does the counting for the similarity functions.
 * The range functions work on UTF-8 byte offsets and refuse offsets that would split a character.
 * The alignment accepts a word list only if it fits the text in exactly one way. State kept
 * between calls is a locked table of character codes and a scratch row per thread.
 */
#include "Rivulet/vocabulary/VocabularyText.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/core/Unicode.hpp"

namespace rivulet::VocabularyText {
namespace {

bool inCategories(char32_t c, std::uint32_t mask) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0;
}

bool isLetterOrNumber(char32_t c) { return inCategories(c, U_GC_L_MASK | U_GC_N_MASK); }

char32_t firstScalar(std::string_view text) {
  // Four bytes hold the longest UTF-8 sequence, so the first scalar is complete even when the cut
  // splits a later one.
  const std::u32string scalars =
      platform::unicode::decodeUtf8(text.substr(0, std::min<std::size_t>(text.size(), 4)));
  return scalars.empty() ? 0 : scalars.front();
}

bool isPlainAscii(std::string_view text) {
  // A carriage return is refused because CR LF forms one grapheme cluster, while the callers' fast
  // path counts one character per byte.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
  return true;
}

bool isOneOf(const std::string& character, std::initializer_list<std::u32string_view> set) {
  // The whole character must match, so a quote carrying a combining mark is not in the set.
  const std::u32string scalars = platform::unicode::decodeUtf8(character);
  return std::find(set.begin(), set.end(), std::u32string_view(scalars)) != set.end();
}

bool isLeadingWrapper(const std::string& c) {
  return isOneOf(c, {U"\"", U"\u201C", U"\u00AB", U"\u2039", U"\u300C", U"\u300E"});
}

// The straight quote is also a leading wrapper since it both opens and closes. Marks such as "!"
// are not listed and stay on the word.
bool isTrailingWrapperOrPunctuation(const std::string& c) {
  return isOneOf(c, {U"\"", U"\u201D", U"\u00BB", U"\u203A", U"\u300D", U"\u300F", U".", U",", U";",
                     U"\u2026", U"\u3002", U"\u3001", U"\uFF1B"});
}

// Decides whether a character may begin or end a lexical range. Letters, numbers and the listed
// signs may, as may math and currency symbols, so "C++" and "$5" qualify while a bracket or "!"
// does not.
bool isSafeLexicalBoundary(const std::string& character) {
  const std::u32string scalars = platform::unicode::decodeUtf8(character);
  if (scalars.empty()) return false;
  if (isLetterOrNumber(scalars.front())) return true;
  if (isOneOf(character,
              {U"#", U".", U"@", U"%", U"&", U"*", U"/", U"\\", U"_", U"-", U"`", U"'", U"\u2019", U"^"}))
    return true;
  bool symbol = false;
  for (const char32_t c : scalars) {
    // Combining marks are passed over but do not count as a symbol, so a character made of marks
    // alone is refused.
    if (inCategories(c, U_GC_M_MASK)) continue;
    if (!inCategories(c, U_GC_SM_MASK | U_GC_SC_MASK)) return false;
    symbol = true;
  }
  return symbol;
}

// Byte offsets where characters start, and the text's end.
std::vector<std::int64_t> characterBoundaries(std::string_view text) {
  std::vector<std::int64_t> boundaries{0};
  std::int64_t offset = 0;
  for (const auto& cluster : platform::unicode::graphemeClusters(text)) {
    offset += static_cast<std::int64_t>(cluster.size());
    boundaries.push_back(offset);
  }
  return boundaries;
}

// Binary search needs the offsets in ascending order, which characterBoundaries gives by adding up
// cluster sizes.
bool isBoundary(const std::vector<std::int64_t>& boundaries, std::int64_t offset) {
  return std::binary_search(boundaries.begin(), boundaries.end(), offset);
}

// Codes for characters of several scalars, handed out once per process.
char32_t characterCode(const std::string& character) {
  const std::u32string scalars = platform::unicode::decodeUtf8(character);
  if (scalars.size() == 1) return scalars.front();
  static std::mutex mutex;
  static std::unordered_map<std::string, char32_t> codes;
  const std::lock_guard lock(mutex);
  // 0x110000 is the first value past the Unicode range, so a code never collides with a real
  // scalar. A known character keeps its first code, which keeps texts comparable across calls and
  // threads.
  const auto [entry, added] = codes.emplace(character, static_cast<char32_t>(0x110000 + codes.size()));
  return entry->second;
}

// A lower bound of the edit distance from the characters the two texts do not share (each
// edit fixes at most one of the longer text's unmatched characters); 0 when a text holds
// characters beyond ASCII.
std::int64_t letterCountBound(const CharacterCodes& a, const CharacterCodes& b) {
  std::array<std::int16_t, 128> counts{};
  for (const char32_t c : a) {
    // Zero is a valid lower bound for any pair, so such texts are never rejected here and go on to
    // the full table.
    if (c >= 128) return 0;
    ++counts[c];
  }
  std::int64_t shared = 0;
  for (const char32_t c : b) {
    if (c >= 128) return 0;
    if (counts[c] > 0) {
      --counts[c];
      ++shared;
    }
  }
  // "kitten" and "sitting" share i, t, t and n, so the bound is 7 - 4 = 3, which is also their
  // real distance.
  return static_cast<std::int64_t>(std::max(a.size(), b.size())) - shared;
}

}  // namespace

std::string normalizeForSimilarity(std::string_view text) {
  std::string out;
  bool afterSpace = true;
  for (const char32_t c : platform::unicode::decodeUtf8(platform::unicode::toLower(text))) {
    // Other punctuation is dropped without leaving a gap, so "U.S.A." becomes "usa", while
    // apostrophes and hyphens stay.
    if (c == U'\'' || c == U'-' || inCategories(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) {
      platform::unicode::appendUtf8(out, c);
      afterSpace = false;
    } else if (c == U'\t' || c == U'\n' || c == U' ') {
      // The flag survives dropped punctuation, so "foo , bar" gets one space, not two.
      if (!afterSpace && !out.empty()) out.push_back(' ');
      afterSpace = true;
    }
  }
  return std::string(platform::unicode::trimWhitespace(out));
}

CharacterCodes comparableCharacters(std::string_view text) {
  CharacterCodes codes;
  // This shortcut must give the same codes as the general path below, since an ASCII text may be
  // compared with one that is not.
  if (isPlainAscii(text)) {
    codes.reserve(text.size());
    for (const char c : text)
      codes.push_back(static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return codes;
  }
  // Composing each cluster gives a precomposed letter and the same letter with a separate accent
  // one code, so the two spellings match.
  for (const auto& cluster : platform::unicode::graphemeClusters(platform::unicode::toLower(text)))
    codes.push_back(characterCode(platform::unicode::normalizeNfc(cluster)));
  return codes;
}

std::int64_t editDistance(const CharacterCodes& a, const CharacterCodes& b) {
  // No distance exceeds this limit, so the optional holds a value and may be dereferenced.
  return *editDistanceWithin(a, b, std::numeric_limits<std::int64_t>::max());
}

std::optional<float> similarityReaching(const CharacterCodes& a, const CharacterCodes& b, float floor) {
  const auto longer = static_cast<std::int64_t>(std::max(a.size(), b.size()));
  if (longer == 0) return 1.0f;
  // A generous bound: whatever it cuts off is certainly below the floor, and what it keeps is
  // judged on the exact similarity.
  const double allowed = std::ceil((1.0 - static_cast<double>(floor)) * static_cast<double>(longer)) + 1;
  // For floor 0.75 and 8 characters the limit is 2 + 1 = 3. A distance of 3 therefore still
  // returns 0.625, and the returned value has to be compared with the floor. The clamp handles
  // floors outside 0 to 1.
  const auto limit = static_cast<std::int64_t>(std::clamp(allowed, 0.0, static_cast<double>(longer)));
  const auto distance = editDistanceWithin(a, b, limit);
  if (!distance) return std::nullopt;
  return 1.0f - static_cast<float>(*distance) / static_cast<float>(longer);
}

std::optional<std::int64_t> editDistanceWithin(const CharacterCodes& a, const CharacterCodes& b,
                                               std::int64_t limit) {
  const auto lengthGap =
      static_cast<std::int64_t>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
  // Each surplus character costs at least one insertion, so the length gap alone can settle it.
  // This also turns away a negative limit.
  if (lengthGap > limit) return std::nullopt;
  // The count bound is at most the longer length, so it is worth computing only for a smaller
  // limit.
  if (limit < static_cast<std::int64_t>(std::max(a.size(), b.size())) && letterCountBound(a, b) > limit)
    return std::nullopt;
  // The distance to an empty text is the other's length, which the gap test above has already held
  // to the limit.
  if (a.empty()) return static_cast<std::int64_t>(b.size());
  if (b.empty()) return static_cast<std::int64_t>(a.size());
  // One row of the table, kept per thread: the passes compute thousands of short distances.
  thread_local std::vector<std::int64_t> row;
  // Every cell is overwritten below, so values left by an earlier call on this thread do not
  // matter.
  row.resize(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<std::int64_t>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The row is updated in place, so the old value up and to the left has to be saved before it
    // is overwritten. For "cat" against "cut" the row goes 0 1 2 3, 1 0 1 2, 2 1 1 2, 3 2 2 1, and
    // the last cell gives 1.
    std::int64_t diagonal = row[0];
    row[0] = static_cast<std::int64_t>(i);
    std::int64_t rowMinimum = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::int64_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      rowMinimum = std::min(rowMinimum, row[j]);
    }
    if (rowMinimum > limit) return std::nullopt;  // distances never shrink down the table
  }
  if (row[b.size()] > limit) return std::nullopt;
  return row[b.size()];
}

float stringSimilarity(const CharacterCodes& a, const CharacterCodes& b) {
  const std::size_t longer = std::max(a.size(), b.size());
  // Two empty texts count as identical, which also avoids dividing by zero. If only one is empty
  // the result is 0.
  if (longer == 0) return 1.0f;
  return 1.0f - static_cast<float>(editDistance(a, b)) / static_cast<float>(longer);
}

float stringSimilarity(std::string_view a, std::string_view b) {
  return stringSimilarity(comparableCharacters(a), comparableCharacters(b));
}

std::string preserveCapitalization(std::string_view original, std::string_view replacement) {
  if (original.empty() || replacement.empty()) return std::string(replacement);
  // Only a capital in the original lifts a lowercase replacement, so "Vex" with "vexa core" gives
  // "Vexa core". A lowercase original never lowers a term's own capitals.
  if (!u_isUUppercase(static_cast<UChar32>(firstScalar(original)))) return std::string(replacement);
  if (!u_isULowercase(static_cast<UChar32>(firstScalar(replacement)))) return std::string(replacement);
  const auto characters = platform::unicode::graphemeClusters(replacement);
  std::string upper;
  // The root locale keeps the result independent of the user's language; Turkish rules, for
  // instance, would turn "i" into a dotted capital.
  icu::UnicodeString::fromUTF8(characters.front()).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
  // The rest is cut by the old character's size because the uppercase form can have a different
  // length.
  return upper + std::string(replacement.substr(characters.front().size()));
}

std::optional<std::string> substring(std::string_view text, std::int64_t lower, std::int64_t upper) {
  if (lower < 0 || upper > static_cast<std::int64_t>(text.size()) || lower > upper) return std::nullopt;
  const auto boundaries = characterBoundaries(text);
  // Refusing offsets inside a character keeps accents and joined scalars whole. Equal offsets at a
  // boundary give an empty string.
  if (!isBoundary(boundaries, lower) || !isBoundary(boundaries, upper)) return std::nullopt;
  return std::string(text.substr(static_cast<std::size_t>(lower), static_cast<std::size_t>(upper - lower)));
}

// Narrows a byte range to the word inside its quotes and punctuation, then requires both ends to
// be acceptable boundary characters. The offsets are not checked against character boundaries
// here; alignBaseWordsToUTF8Ranges passes only ones it has checked. For the six bytes of "C++",
// with its quotes and the comma, the range 0 to 6 shrinks to 1 to 4.
std::optional<ByteRange> lexicalRange(std::string_view text, std::int64_t lower, std::int64_t upper) {
  if (lower < 0 || upper > static_cast<std::int64_t>(text.size()) || lower >= upper) return std::nullopt;
  const auto characters = platform::unicode::graphemeClusters(
      text.substr(static_cast<std::size_t>(lower), static_cast<std::size_t>(upper - lower)));
  std::size_t first = 0;
  std::size_t last = characters.size();
  std::int64_t start = lower;
  std::int64_t end = upper;
  while (first < last && isLeadingWrapper(characters[first]))
    start += static_cast<std::int64_t>(characters[first++].size());
  // A range holding nothing but wrappers has no word in it, and the boundary checks below need at
  // least one character.
  if (first == last) return std::nullopt;
  while (last > first && isTrailingWrapperOrPunctuation(characters[last - 1]))
    end -= static_cast<std::int64_t>(characters[--last].size());
  if (first == last) return std::nullopt;
  if (!isSafeLexicalBoundary(characters[first]) || !isSafeLexicalBoundary(characters[last - 1]))
    return std::nullopt;
  return ByteRange{start, end};
}

// Finds each word's byte range by searching for placements in order, where the text between words
// may hold no letters or numbers. Zero or several complete placements give no range for any word,
// since a guess could point at the wrong bytes. With one placement, a single entry can still be
// absent when lexicalRange refuses that word.
std::vector<std::optional<ByteRange>> alignBaseWordsToUTF8Ranges(std::string_view text,
                                                                 const std::vector<std::string>& words) {
  const std::vector<std::optional<ByteRange>> none(words.size());
  if (words.empty()) return {};
  // An empty word would match at every offset, so its position could not be determined.
  for (const auto& word : words)
    if (word.empty()) return none;
  if (!platform::unicode::isValidUtf8(text)) return none;
  const auto boundaries = characterBoundaries(text);
  // letters[i]: letters and numbers in the first i bytes, so a gap's emptiness is one subtraction.
  std::vector<std::int64_t> letters(text.size() + 1, 0);
  {
    const std::u32string scalars = platform::unicode::decodeUtf8(text);
    std::size_t byte = 0;
    for (const char32_t c : scalars) {
      std::string encoded;
      platform::unicode::appendUtf8(encoded, c);
      // The count rises at a letter's first byte and is carried through its remaining bytes, so
      // each byte offset has a defined value.
      for (std::size_t k = 0; k < encoded.size() && byte + k < text.size(); ++k)
        letters[byte + k + 1] = letters[byte + k] + (k == 0 && isLetterOrNumber(c) ? 1 : 0);
      byte += encoded.size();
    }
  }
  const auto gapIsClear = [&](std::size_t from, std::size_t to) { return letters[to] == letters[from]; };
  // Placements of the words from `index` on with the cursor at `cursor`, counted up to 2 and
  // remembered, so punctuation-only words cannot make the search explode.
  std::unordered_map<std::uint64_t, int> memo;
  const auto key = [&](std::size_t index, std::size_t cursor) {
    // The cursor never exceeds text.size(), so this factor gives each pair of index and cursor its
    // own key.
    return static_cast<std::uint64_t>(index) * (text.size() + 1) + cursor;
  };
  const auto occurrences = [&](std::size_t index, std::size_t cursor) {
    std::vector<std::size_t> found;
    const std::string& word = words[index];
    // The search resumes one byte after a hit, so overlapping matches are found as well.
    for (std::size_t at = text.find(word, cursor); at != std::string_view::npos;
         at = text.find(word, at + 1)) {
      if (!gapIsClear(cursor, at)) break;  // the gap only grows from here
      if (isBoundary(boundaries, static_cast<std::int64_t>(at)) &&
          isBoundary(boundaries, static_cast<std::int64_t>(at + word.size())))
        found.push_back(at);
    }
    return found;
  };
  std::function<int(std::size_t, std::size_t)> count = [&](std::size_t index, std::size_t cursor) -> int {
    // The text after the last word must be free of letters and numbers too, so the word "the" does
    // not fit "the cat".
    if (index == words.size()) return gapIsClear(cursor, text.size()) ? 1 : 0;
    const auto remembered = memo.find(key(index, cursor));
    if (remembered != memo.end()) return remembered->second;
    int total = 0;
    for (const std::size_t at : occurrences(index, cursor)) {
      total += count(index + 1, at + words[index].size());
      // Only none, one or several matters, so counting stops at two. The word "-" in "- -" reaches
      // it, as both places leave only punctuation over.
      if (total >= 2) break;
    }
    total = std::min(total, 2);
    memo[key(index, cursor)] = total;
    return total;
  };
  if (count(0, 0) != 1) return none;
  std::vector<std::optional<ByteRange>> ranges;
  std::size_t cursor = 0;
  for (std::size_t index = 0; index < words.size(); ++index) {
    for (const std::size_t at : occurrences(index, cursor)) {
      // With one complete placement overall, exactly one occurrence here leads to a full match.
      // Each word therefore adds one entry, and the ranges stay parallel to the words; the memo
      // answers most of these counts.
      if (count(index + 1, at + words[index].size()) == 1) {
        ranges.push_back(lexicalRange(text, static_cast<std::int64_t>(at),
                                      static_cast<std::int64_t>(at + words[index].size())));
        cursor = at + words[index].size();
        break;
      }
    }
  }
  return ranges;
}

bool isWordBoundary(std::string_view piece) { return piece.starts_with("\u2581") || piece.starts_with(" "); }

std::string stripWordBoundaryPrefix(std::string_view piece) {
  // The marker U+2581 takes three bytes in UTF-8. Only one marker is removed, so a second one
  // stays in the piece.
  if (piece.starts_with("\u2581")) return std::string(piece.substr(3));
  if (piece.starts_with(" ")) return std::string(piece.substr(1));
  return std::string(piece);
}

}  // namespace rivulet::VocabularyText
