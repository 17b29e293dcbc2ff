/*
 * Converts UTF-8 into ICU strings before measuring or comparing, so the results don't depend on
 * byte lengths. Equality folds case without a locale while the search lower-cases under the
 * default one, so the two can disagree on letters such as the Turkish dotless i.
 */
#include "Quedra/stores/VocabularyText.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace quedra::vocabulary_text {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

std::size_t characterCount(std::string_view text) {
  const auto unicode = fromUtf8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator the count falls back to code points: "e" plus a combining accent then
  // gives 2, not 1.
  if (U_FAILURE(status)) return static_cast<std::size_t>(unicode.countChar32());
  characters->setText(unicode);
  std::size_t count = 0;
  for (int32_t boundary = characters->next(); boundary != icu::BreakIterator::DONE;
       boundary = characters->next()) {
    ++count;
  }
  return count;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Full folding may change lengths, so "Straße" equals "STRASSE".
  return fromUtf8(a).caseCompare(fromUtf8(b), U_FOLD_CASE_DEFAULT) == 0;
}

bool containsIgnoringCase(std::string_view text, std::string_view query) {
  const auto& locale = icu::Locale::getDefault();
  auto haystack = fromUtf8(text);
  auto needle = fromUtf8(query);
  haystack.toLower(locale);
  needle.toLower(locale);
  return haystack.indexOf(needle) >= 0;
}

}  // namespace quedra::vocabulary_text
