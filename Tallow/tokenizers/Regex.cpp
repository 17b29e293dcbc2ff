/*
 * Wraps ICU's regular expressions so that the header needs no ICU types. A pattern compiles once
 * into an Impl that copies of a Regex share, and each search creates its own matcher from it.
 * Searching works directly on UTF-8 and reports byte offsets, while replacing converts to UTF-16
 * and back. A search that cannot start yields no matches, and a failed replacement returns the
 * text unchanged.
 */
#include "Tallow/tokenizers/Regex.hpp"

#include <unicode/regex.h>
#include <unicode/utext.h>

namespace tallow {

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

Regex::Regex(std::string pattern, std::shared_ptr<const Impl> impl)
    : pattern_(std::move(pattern)), impl_(std::move(impl)) {}

std::optional<Regex> Regex::compile(std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  const auto source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  auto impl = std::make_shared<Impl>();
  impl->pattern.reset(icu::RegexPattern::compile(source, 0, parseError, status));
  if (U_FAILURE(status) || !impl->pattern) return std::nullopt;
  return Regex(std::string(pattern), std::move(impl));
}

std::vector<Regex::Match> Regex::matches(std::string_view text) const {
  std::vector<Match> out;
  UErrorCode status = U_ZERO_ERROR;
  // The UText reads the caller's bytes in place and its native indexes are byte offsets: a digit
  // after "é" starts at 2, not 1.
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(status));
  if (U_FAILURE(status) || !matcher) {
    utext_close(utext);
    return out;
  }
  matcher->reset(utext);
  const int32_t groups = matcher->groupCount();
  while (matcher->find(status) && U_SUCCESS(status)) {
    Match match;
    match.start = static_cast<std::size_t>(matcher->start64(status));
    match.end = static_cast<std::size_t>(matcher->end64(status));
    match.groupStart = match.start;
    match.groupEnd = match.end;
    // A group that took no part starts at -1, so the scan runs down from the highest: for (a)|(b)
    // on "a", group 2 is skipped and group 1 is taken.
    for (int32_t group = groups; group >= 1; --group) {
      const int64_t start = matcher->start64(group, status);
      if (start >= 0) {
        match.groupStart = static_cast<std::size_t>(start);
        match.groupEnd = static_cast<std::size_t>(matcher->end64(group, status));
        break;
      }
    }
    out.push_back(match);
  }
  matcher.reset();
  utext_close(utext);
  return out;
}

std::string Regex::replacingMatches(std::string_view text, std::string_view replacementTemplate) const {
  UErrorCode status = U_ZERO_ERROR;
  // The matcher keeps a reference to this string, so it must be a named local that outlives the
  // matcher.
  const auto input =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const auto replacement = icu::UnicodeString::fromUTF8(
      icu::StringPiece(replacementTemplate.data(), static_cast<int32_t>(replacementTemplate.size())));
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status) || !matcher) return std::string(text);
  const auto result = matcher->replaceAll(replacement, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  result.toUTF8String(out);
  return out;
}

}  // namespace tallow
