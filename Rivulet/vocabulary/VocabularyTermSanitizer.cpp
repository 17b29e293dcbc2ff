/*
 * Cleans one vocabulary string and collects warnings about what it holds. The white space cleanup
 * runs only when a control or format character is present, and the later checks look at the
 * cleaned text, so a tab that became a space is not reported again as unusual.
 */
#include "Rivulet/vocabulary/VocabularyTermSanitizer.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/core/Unicode.hpp"

namespace rivulet::VocabularyTermSanitizer {
namespace {

// Tabs and line breaks are control characters; invisible ones such as the zero-width joiner are
// format characters.
bool isControl(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool isLetterOrMark(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

// Folding diacritics away changes the text exactly when its canonical decomposition holds a
// non-spacing mark.
bool hasDiacritics(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance, so it must not be deleted. If ICU fails, the text simply gets
  // no diacritics warning.
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return false;
  const icu::UnicodeString decomposed = nfd->normalize(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) return false;
  for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1))
    if (u_charType(decomposed.char32At(i)) == U_NON_SPACING_MARK) return true;
  return false;
}

// White space other than the plain space becomes one space between words.
std::string spacedOut(const std::u32string& scalars) {
  std::string out;
  bool pendingSpace = false;
  for (const char32_t c : scalars) {
    if (c != U' ' && platform::unicode::isWhitespace(c)) {
      pendingSpace = true;
      continue;
    }
    // The space is written only once a next character arrives, which drops white space at either
    // end. In "foo<TAB> bar" the plain space that follows replaces the pending one, so one space
    // remains.
    if (pendingSpace && !out.empty() && out.back() != ' ' && c != U' ') out.push_back(' ');
    pendingSpace = false;
    platform::unicode::appendUtf8(out, c);
  }
  return out;
}

}  // namespace

Result sanitize(std::string_view text) {
  Result result;
  const std::u32string scalars = platform::unicode::decodeUtf8(text);
  bool control = false;
  for (const char32_t c : scalars) control = control || isControl(c);
  if (control) {
    result.warnings.emplace_back("contains control characters");
    result.sanitized = spacedOut(scalars);
  } else {
    // Without a control character the bytes are copied as they are, including white space other
    // than the plain space.
    result.sanitized = std::string(text);
  }
  if (hasDiacritics(result.sanitized))
    result.warnings.emplace_back("contains diacritics - consider adding ASCII alias");
  const std::u32string cleaned = platform::unicode::decodeUtf8(result.sanitized);
  bool digits = false;
  bool unusual = false;
  for (const char32_t c : cleaned) {
    digits = digits || u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
    // Digits are not in the allowed set, so "abc7" gets both the numbers warning and the unusual
    // characters warning.
    const bool allowed = isLetterOrMark(c) || platform::unicode::isSpaceOrTab(c) || c == U'-' || c == U'\'';
    unusual = unusual || !allowed;
  }
  if (digits) result.warnings.emplace_back("contains numbers");
  if (unusual) result.warnings.emplace_back("contains unusual characters");
  return result;
}

}  // namespace rivulet::VocabularyTermSanitizer
