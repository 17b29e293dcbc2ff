/*
 * Trims, splits, changes case and searches UTF-8 text, testing for plain ASCII first where that
 * allows a byte loop and otherwise decoding characters with ICU or the platform's Unicode helpers.
 * Lengths and positions are in bytes throughout. The views that trim(), words() and the first and
 * last word lookups return point into the caller's text, which has to outlive them. Phrase builds
 * on trim() and lower() and holds such a view too, so its source text must outlive it.
 */
#include "text_processing/src/core/Text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "platform/core/Unicode.hpp"

namespace text_processing::text {
namespace {

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool isAsciiWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Length in bytes of the white-space character at `text[i]`, or 0 when there is none.
std::size_t whiteAt(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return isAsciiWhite(static_cast<char>(lead)) ? 1 : 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  auto offset = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(data, offset, static_cast<int32_t>(text.size()), c);
  // U8_NEXT gives a negative value for a broken sequence, which therefore counts as part of a word
  // and not as white space.
  if (c < 0 || !u_isUWhiteSpace(c)) return 0;
  return static_cast<std::size_t>(offset) - i;
}

// Length in bytes of the character at `text[i]` (1 for a broken sequence).
std::size_t characterAt(std::string_view text, std::size_t i) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  auto offset = static_cast<int32_t>(i);
  UChar32 c;
  // U8_NEXT moves on by at least one byte even on bad input, so loops that add this length come to
  // an end.
  U8_NEXT(data, offset, static_cast<int32_t>(text.size()), c);
  return static_cast<std::size_t>(offset) - i;
}

UChar32 firstCharacter(std::string_view text) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  int32_t offset = 0;
  UChar32 c;
  U8_NEXT(data, offset, static_cast<int32_t>(text.size()), c);
  return c;
}

}  // namespace

std::string_view trim(std::string_view text) {
  // Most texts start and end with a visible ASCII character: nothing to trim, and no need to
  // scan the whole text (every Unicode space starts and ends with a byte above 0x7F).
  const auto visibleAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80 && !isAsciiWhite(c); };
  if (!text.empty() && visibleAscii(text.front()) && visibleAscii(text.back())) return text;
  if (isAscii(text)) {
    std::size_t start = 0;
    while (start < text.size() && isAsciiWhite(text[start])) ++start;
    // For a text of nothing but white space `start` has reached the end, so the second loop stops
    // at once and the result is empty.
    std::size_t end = text.size();
    while (end > start && isAsciiWhite(text[end - 1])) --end;
    return text.substr(start, end - start);
  }
  return platform::unicode::trimWhitespace(text);
}

std::string lower(std::string_view text) {
  if (!isAscii(text)) return platform::unicode::toLower(text);
  std::string out(text);
  for (char& c : out) {
    if (isAsciiUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string upper(std::string_view text) {
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  auto unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the machine's language settings. Full mapping
  // can lengthen the text: "ß" becomes "SS".
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> pieces;
  if (isAscii(text)) {
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && isAsciiWhite(text[i])) ++i;
      const std::size_t start = i;
      while (i < text.size() && !isAsciiWhite(text[i])) ++i;
      if (i > start) pieces.push_back(text.substr(start, i - start));
    }
    return pieces;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size()) {
      const std::size_t white = whiteAt(text, i);
      if (white == 0) break;
      i += white;
    }
    const std::size_t start = i;
    while (i < text.size() && whiteAt(text, i) == 0) i += characterAt(text, i);
    if (i > start) pieces.push_back(text.substr(start, i - start));
  }
  return pieces;
}

// Counts the steps from white space into a word, so it agrees with words().size() without building
// the list. "a  b" steps into a word twice and gives 2.
std::size_t countWords(std::string_view text) {
  std::size_t count = 0;
  bool inWord = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t white = whiteAt(text, i);
    if (white > 0) {
      inWord = false;
      i += white;
      continue;
    }
    if (!inWord) ++count;
    inWord = true;
    i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : characterAt(text, i);
  }
  return count;
}

namespace {

// True when the only white space `text` can hold is the plain space.
bool spacesOnly(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || (c >= '\t' && c <= '\r')) return false;
  }
  return true;
}

}  // namespace

std::string_view firstWord(std::string_view text) {
  // Tabs, line breaks or non-ASCII bytes send the text through words(); otherwise a search for
  // plain spaces is enough and avoids the list.
  if (!spacesOnly(text)) {
    const auto pieces = words(text);
    return pieces.empty() ? std::string_view() : pieces.front();
  }
  const auto start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  const auto end = text.find(' ', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string_view lastWord(std::string_view text) {
  if (!spacesOnly(text)) {
    const auto pieces = words(text);
    return pieces.empty() ? std::string_view() : pieces.back();
  }
  const auto end = text.find_last_not_of(' ');
  if (end == std::string_view::npos) return {};
  const auto space = text.rfind(' ', end);
  // For "ab c " the last visible byte is at 3 and the space before it at 2, so the word is the one
  // byte from 3.
  const auto start = space == std::string_view::npos ? 0 : space + 1;
  return text.substr(start, end + 1 - start);
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(to);
    // Searching resumes after the match in the source, so replacing "aa" in "aaa" leaves the last
    // "a". The step is the length of `from`, which must not be empty for the loop to move on.
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string collapseSpaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  return out;
}

std::string join(const std::vector<std::string_view>& words, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end && i < words.size(); ++i) {
    if (i > begin) out += ' ';
    out += words[i];
  }
  return out;
}

bool startsWithUpper(std::string_view text) {
  if (text.empty()) return false;
  if (static_cast<unsigned char>(text[0]) < 0x80) return isAsciiUpper(text[0]);
  const UChar32 c = firstCharacter(text);
  return c >= 0 && u_isupper(c);
}

std::string upperFirst(std::string_view text) {
  if (text.empty()) return {};
  // The first character may take several bytes; upper-casing it alone leaves the rest as written,
  // so "éa" gives "Éa".
  const std::size_t first = characterAt(text, 0);
  return upper(text.substr(0, first)) + std::string(text.substr(first));
}

namespace {

template <typename Test>
bool containsCharacter(std::string_view text, Test test) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t offset = 0;
  while (offset < length) {
    UChar32 c;
    U8_NEXT(data, offset, length, c);
    // Broken sequences decode to a negative value and are passed over, never handed to the test.
    if (c >= 0 && test(c)) return true;
  }
  return false;
}

}  // namespace

bool containsLowerLetter(std::string_view text) {
  return containsCharacter(text, [](UChar32 c) { return u_islower(c) != 0; });
}

bool containsUpperLetter(std::string_view text) {
  return containsCharacter(text, [](UChar32 c) { return u_isupper(c) != 0; });
}

std::string_view stripSuffixRepeatedly(std::string_view text, std::string_view suffix) {
  // Every text ends with the empty suffix, so without this check the loop would never finish.
  if (suffix.empty()) return text;
  while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
  return text;
}

std::string_view stripPrefixRepeatedly(std::string_view text, std::string_view prefix) {
  if (prefix.empty()) return text;
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

Phrase::Phrase(std::string_view text) : spoken_(trim(text)) {
  bool unchanged = true;
  for (char c : spoken_) {
    if (isAsciiUpper(c) || static_cast<unsigned char>(c) >= 0x80) {
      unchanged = false;
      break;
    }
  }
  if (unchanged) {
    lower_ = spoken_;
  } else {
    // Any non-ASCII byte takes this copying path, even when lower-casing turns out to change
    // nothing. `lower_` then views `storage_`, so it is set after the storage is filled.
    storage_ = text::lower(spoken_);
    lower_ = storage_;
  }
}

std::string_view Phrase::spokenAt(std::size_t start, std::size_t length) const {
  // Equal byte lengths are taken to mean that positions line up. "İ" grows from two bytes to three
  // when lower-cased, so a text with that one change is served from `lower_`.
  const std::string_view source = spoken_.size() == lower_.size() ? spoken_ : lower_;
  // substr throws for a start past the end; a start at the end or a length that runs over is fine.
  if (start > source.size()) return {};
  return source.substr(start, length);
}

}  // namespace text_processing::text
