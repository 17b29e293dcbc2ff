/*
 * Checks, decoding and trimming step over the UTF-8 bytes with ICU's macros, while lower-casing,
 * cluster splitting and normalization go through a UTF-16 `icu::UnicodeString` and back.
 * Ill-formed input raises no error: it fails the check, ends trimming, and is otherwise normally
 * turned into U+FFFD. Word counting and the fallback of the cluster splitting build on
 * `decodeUtf8`. No state is kept between calls.
 */
#include "platform/core/Unicode.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace platform::unicode {

bool isValidUtf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  int32_t offset = 0;
  while (offset < length) {
    UChar32 c;
    // Moves `offset` past an ill-formed sequence too, leaving `c` negative, so the loop always
    // advances.
    U8_NEXT(data, offset, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::u32string decodeUtf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  std::u32string text;
  text.reserve(bytes.size());
  int32_t offset = 0;
  while (offset < length) {
    UChar32 c;
    U8_NEXT(data, offset, length, c);
    text.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return text;
}

void appendUtf8(std::string& out, char32_t codePoint) {
  std::uint8_t buffer[4];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, 4, static_cast<UChar32>(codePoint), error);
  // Set for a surrogate or a value above U+10FFFF, which UTF-8 cannot hold; U+FFFD goes out
  // instead.
  if (error) {
    out += "\xEF\xBF\xBD";
    return;
  }
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

bool isWhitespace(char32_t codePoint) { return u_isUWhiteSpace(static_cast<UChar32>(codePoint)); }

bool isSpaceOrTab(char32_t codePoint) {
  // The tab is a control character, not a space separator, so it needs its own test; a line feed
  // fails both.
  return codePoint == U'\t' || u_charType(static_cast<UChar32>(codePoint)) == U_SPACE_SEPARATOR;
}

std::string_view trimWhitespace(std::string_view text) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(data, next, length, c);
    // An ill-formed sequence counts as text and stops the trimming, so its bytes stay in the
    // result.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  int32_t end = length;
  // For white space alone `start` already equals `length`, so this loop is skipped and the result
  // is empty.
  while (end > start) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(data, start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::size_t countWords(std::string_view text) {
  std::size_t words = 0;
  bool inWord = false;
  for (char32_t c : decodeUtf8(text)) {
    const bool space = isWhitespace(c);
    // A word counts at its first character: in "a b" the space clears `inWord`, so `b` makes two.
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

std::string toLower(std::string_view text) {
  auto unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the system language; Turkish rules would turn
  // "I" into a dotless i.
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::vector<std::string> graphemeClusters(std::string_view text) {
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::vector<std::string> clusters;
  if (U_FAILURE(status)) {  // no break data: one cluster per code point
    for (const char32_t c : decodeUtf8(text)) clusters.push_back(encodeUtf8(std::u32string_view(&c, 1)));
    return clusters;
  }
  // The boundaries are UTF-16 offsets into `unicode`, which must stay unchanged during the walk:
  // "e" plus U+0301 gives 0 and 2, one cluster. Empty text gives no cluster, as `next` returns
  // DONE at once.
  breaks->setText(unicode);
  for (int32_t start = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE;
       start = end, end = breaks->next()) {
    std::string cluster;
    unicode.tempSubStringBetween(start, end).toUTF8String(cluster);
    clusters.push_back(std::move(cluster));
  }
  return clusters;
}

namespace {

// The text in the given normalization form; unchanged when ICU cannot give the form.
std::string normalized(std::string_view text, const icu::Normalizer2* (*instance)(UErrorCode&)) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance, so it is not deleted here.
  const icu::Normalizer2* form = instance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString result =
      form->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size())), status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  result.toUTF8String(out);
  return out;
}

}  // namespace

std::string normalizeNfc(std::string_view text) {
  return normalized(text, &icu::Normalizer2::getNFCInstance);
}

std::string normalizeNfkc(std::string_view text) {
  return normalized(text, &icu::Normalizer2::getNFKCInstance);
}

}  // namespace platform::unicode
