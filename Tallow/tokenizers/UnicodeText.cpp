/*
 * Splits, normalizes and classifies UTF-8 text with ICU. Normalization, lower-casing and decoding
 * convert to ICU's UTF-16 strings and back, while splitting into characters works on the UTF-8
 * bytes and returns views into the caller's text, which must outlive them. Mark removal chains the
 * pieces here: decompose, read code points, drop marks, encode the rest again.
 */
#include "Tallow/tokenizers/UnicodeText.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>

namespace tallow::unicode_text {
namespace {

// ICU turns ill-formed bytes into U+FFFD during this conversion, and both decodeLossy and
// codePoints get their replacement behaviour from here.
icu::UnicodeString toUnicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Below U+0300 with no CR LF pair, every code point is a character of its own.
bool eachCodePointIsCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return false;
    // Continuation bytes lie in 0x80 to 0xBF, so in well-formed text only a lead byte can reach
    // 0xCC: U+02FF is CB BF and passes, U+0300 is CC 80 and ends the fast path.
    if (byte >= 0xCC) return false;  // lead bytes of U+0300 and above
  }
  return true;
}

icu::BreakIterator& characterIterator() {
  // A break iterator carries its current text and position, so threads must not share one; each
  // thread creates its own on first use and keeps it. The root locale makes the boundaries
  // independent of the host's settings.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<icu::BreakIterator>(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  }();
  return *iterator;
}

// The function pointer selects the normalization form. If ICU reports a failure, the text comes
// back unnormalized instead of an error being raised.
std::string normalized(std::string_view text, const icu::Normalizer2* (*instance)(UErrorCode&)) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = instance(status);
  if (U_FAILURE(status)) return std::string(text);
  const auto result = normalizer->normalize(toUnicode(text), status);
  return U_FAILURE(status) ? std::string(text) : toUtf8(result);
}

std::string removingMarks(std::string_view text) {
  std::string out;
  // Decomposing first is what exposes the marks: U+00E9 becomes "e" and U+0301, and only the
  // second is dropped. The result stays decomposed.
  for (char32_t c : codePoints(nfd(text)))
    if (u_charType(static_cast<UChar32>(c)) != U_NON_SPACING_MARK) append(out, c);
  return out;
}

}  // namespace

std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  if (text.empty()) return out;
  if (eachCodePointIsCharacter(text)) {
    std::size_t i = 0;
    while (i < text.size()) {
      const auto byte = static_cast<unsigned char>(text[i]);
      std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      // A lead byte at the very end would claim bytes past the text; clamping keeps the last view
      // inside it, so the views still join up to the whole.
      if (i + length > text.size()) length = text.size() - i;
      out.push_back(text.substr(i, length));
      i += length;
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  // Reading the UTF-8 through a UText makes ICU report boundaries as byte offsets, which can slice
  // the text directly. Offsets from a UTF-16 copy would not fit.
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  auto& iterator = characterIterator();
  iterator.setText(utext, status);
  int32_t start = iterator.first();
  for (int32_t end = iterator.next(); end != icu::BreakIterator::DONE; start = end, end = iterator.next())
    out.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  utext_close(utext);
  return out;
}

std::size_t characterCount(std::string_view text) { return characters(text).size(); }

std::string nfc(std::string_view text) { return normalized(text, &icu::Normalizer2::getNFCInstance); }
std::string nfd(std::string_view text) { return normalized(text, &icu::Normalizer2::getNFDInstance); }
std::string nfkc(std::string_view text) { return normalized(text, &icu::Normalizer2::getNFKCInstance); }
std::string nfkd(std::string_view text) { return normalized(text, &icu::Normalizer2::getNFKDInstance); }

std::string lowercased(std::string_view text) {
  auto unicode = toUnicode(text);
  // With the root locale "I" becomes "i" even on a host set to Turkish, so tokens do not vary by
  // machine.
  unicode.toLower(icu::Locale::getRoot());
  return toUtf8(unicode);
}

std::string strippingCombiningMarks(std::string_view text) { return removingMarks(text); }
// Recomposing matters beyond accents: decomposition also splits Hangul syllables into letters that
// are not marks, and NFC joins them again.
std::string foldingDiacritics(std::string_view text) { return nfc(removingMarks(text)); }

std::string decodeLossy(std::string_view bytes) { return toUtf8(toUnicode(bytes)); }

std::u32string codePoints(std::string_view text) {
  std::u32string out;
  const auto unicode = toUnicode(text);
  for (int32_t i = 0; i < unicode.length();) {
    const UChar32 c = unicode.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    // A code point above U+FFFF takes two UTF-16 units, so the index advances by 2 there and by 1
    // elsewhere.
    i += U16_LENGTH(c);
  }
  return out;
}

std::string fromCodePoints(std::u32string_view codePoints) {
  std::string out;
  for (char32_t c : codePoints) append(out, c);
  return out;
}

// Encodes by range into one to four bytes: U+20AC takes the third branch and gives E2 82 AC. The
// value is not checked, so callers must pass a valid code point.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

char32_t firstCodePoint(std::string_view text) {
  if (text.empty()) return 0;
  // Four bytes hold the longest UTF-8 sequence, so the first code point is complete in the slice.
  // A later one may be cut, but only the front is read.
  const auto points = codePoints(text.substr(0, std::min<std::size_t>(4, text.size())));
  return points.empty() ? 0 : points.front();
}

bool isWhiteSpace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }
bool isSpaceSeparator(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }
// The mask has one bit per general category, so a single AND covers all the punctuation
// categories.
bool isPunctuation(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0; }

bool isChineseCharacter(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
         (c >= 0x2A700 && c <= 0x2CEAF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

}  // namespace tallow::unicode_text
