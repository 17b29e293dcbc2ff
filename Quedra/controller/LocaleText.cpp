/*
 * Wraps ICU behind UTF-8 strings: text is converted to UTF-16, processed and converted back.
 * Formatters are created anew for each call from the current default locale, so a changed default
 * applies to the next call and no formatter is shared between threads. ICU reports failures
 * through a status value, and the functions answer one with plainer text instead of an error.
 */
#include "Quedra/controller/LocaleText.hpp"

#include <unicode/brkiter.h>
#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace quedra::locale_text {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::unique_ptr<icu::DateFormat> dateFormat(DateStyle style) {
  const auto& locale = icu::Locale::getDefault();
  switch (style) {
    case DateStyle::abbreviatedShortTime:
      return std::unique_ptr<icu::DateFormat>(
          icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    case DateStyle::completeStandardTime:
      return std::unique_ptr<icu::DateFormat>(
          icu::DateFormat::createDateTimeInstance(icu::DateFormat::kFull, icu::DateFormat::kMedium, locale));
    case DateStyle::monthDay: {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::DateTimePatternGenerator> generator(
          icu::DateTimePatternGenerator::createInstance(locale, status));
      if (U_FAILURE(status)) break;
      // The generator orders the fields for the locale, such as "MMM d" for US English and "d MMM"
      // for British.
      const icu::UnicodeString pattern = generator->getBestPattern(u"MMMd", status);
      auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
      // ICU calls do nothing once the status holds a failure, so this one check covers the pattern
      // and the formatter.
      if (U_SUCCESS(status)) return format;
      break;
    }
  }
  // Reached when the month-day pattern could not be built; gives ICU's default date format.
  return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createInstance());
}

}  // namespace

bool containsIgnoringCase(std::string_view text, std::string_view query) {
  if (query.empty()) return true;
  icu::UnicodeString folded = fromUtf8(text);
  icu::UnicodeString needle = fromUtf8(query);
  // Folding goes beyond lowercasing: "Straße" and "STRASSE" both become "strasse". Accents still
  // count, so "e" does not find "é".
  folded.foldCase();
  needle.foldCase();
  return folded.indexOf(needle) >= 0;
}

std::string leadingCharacters(std::string_view text, std::size_t count) {
  const icu::UnicodeString unicode = fromUtf8(text);
  UErrorCode status = U_ZERO_ERROR;
  // Character boundaries keep a base letter and its combining marks, or a joined emoji, in one
  // piece. The root locale makes the cut independent of the user's language.
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return std::string(text);
  characters->setText(unicode);
  int32_t end = 0;
  for (std::size_t taken = 0; taken < count; ++taken) {
    const int32_t next = characters->next();
    if (next == icu::BreakIterator::DONE) break;
    // `end` counts UTF-16 units, not characters. For "e", a combining accent and "x" with `count`
    // 1, `next` returns 2, so the accent stays with its letter.
    end = next;
  }
  return toUtf8(unicode.tempSubString(0, end));
}

std::string integer(std::int64_t value) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(
      icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
  if (U_FAILURE(status)) return std::to_string(value);
  icu::UnicodeString out;
  format->format(static_cast<int64_t>(value), out);
  return toUtf8(out);
}

std::string decimal(double value, int minimumFractionDigits, int maximumFractionDigits) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(
      icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
  if (U_FAILURE(status)) return std::to_string(value);
  // With 1 and 1, 3 becomes "3.0" and 12.25 becomes "12.2" in an English locale, as the tie goes
  // to the even digit.
  format->setMinimumFractionDigits(minimumFractionDigits);
  format->setMaximumFractionDigits(maximumFractionDigits);
  icu::UnicodeString out;
  format->format(value, out);
  return toUtf8(out);
}

std::string date(platform::Date date, DateStyle style) {
  const auto format = dateFormat(style);
  if (!format) return {};
  icu::UnicodeString out;
  // ICU's UDate is milliseconds since the Unix epoch, so no conversion is needed.
  format->format(static_cast<UDate>(date.millisecondsSinceUnixEpoch()), out);
  return toUtf8(out);
}

}  // namespace quedra::locale_text
