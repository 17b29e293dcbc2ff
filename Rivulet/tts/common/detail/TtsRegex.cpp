/*
 * Runs ICU regular expressions over UTF-8 text. ICU searches UTF-16, so matches converts the text,
 * builds a table from UTF-16 index to byte offset and translates the group bounds through it.
 * firstMatch and replace both rest on matches, so they share its treatment of invalid text and of
 * search errors.
 */
#include "Rivulet/tts/common/detail/TtsRegex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <stdexcept>

#include "platform/core/Unicode.hpp"

namespace rivulet::tts_detail {

struct TtsRegex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

TtsRegex::TtsRegex(std::string_view pattern, bool caseInsensitive) : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  const auto source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  impl_->pattern.reset(
      icu::RegexPattern::compile(source, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
  if (U_FAILURE(status) || !impl_->pattern)
    throw std::logic_error("regular expression does not compile: " + std::string(pattern));
}

TtsRegex::~TtsRegex() = default;

std::vector<TtsRegex::Match> TtsRegex::matches(std::string_view text) const {
  std::vector<Match> result;
  // fromUTF8 puts replacement characters in place of malformed bytes, which would make the byte
  // table disagree with the original text.
  if (!platform::unicode::isValidUtf8(text)) return result;
  const auto input =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // UTF-16 index -> byte offset, one past the end included.
  std::vector<std::size_t> byteAt(static_cast<std::size_t>(input.length()) + 1, 0);
  {
    // For "aé😀b" the table becomes 0, 1, 3, 3, 7, 8: one entry per UTF-16 unit and a last one for
    // the end of the text.
    std::size_t bytes = 0;
    int32_t unit = 0;
    while (unit < input.length()) {
      const UChar32 c = input.char32At(unit);
      const int32_t units = U16_LENGTH(c);
      byteAt[static_cast<std::size_t>(unit)] = bytes;
      if (units == 2) byteAt[static_cast<std::size_t>(unit) + 1] = bytes;
      bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
      unit += units;
    }
    byteAt.back() = bytes;
  }
  UErrorCode status = U_ZERO_ERROR;
  // The matcher refers to input without copying it, so input must outlive the matcher.
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return result;
  const int32_t groupCount = matcher->groupCount();
  while (matcher->find(status) && U_SUCCESS(status)) {
    Match match;
    // groupCount leaves out group 0, the whole match, hence the inclusive bound.
    for (int32_t g = 0; g <= groupCount; ++g) {
      const int32_t start = matcher->start(g, status);
      const int32_t end = matcher->end(g, status);
      Group group;
      // ICU reports -1 for a group that took no part, which must not be used as a table index.
      if (start >= 0 && end >= 0) {
        group.matched = true;
        group.start = byteAt[static_cast<std::size_t>(start)];
        group.end = byteAt[static_cast<std::size_t>(end)];
      }
      match.groups.push_back(group);
    }
    match.start = match.groups[0].start;
    match.end = match.groups[0].end;
    result.push_back(std::move(match));
  }
  return result;
}

std::optional<TtsRegex::Match> TtsRegex::firstMatch(std::string_view text) const {
  // Collects every match before taking the first, so its cost is that of a full search.
  auto all = matches(text);
  if (all.empty()) return std::nullopt;
  return std::move(all.front());
}

std::string TtsRegex::replace(
    std::string_view text,
    const std::function<std::optional<std::string>(const std::vector<std::string>&)>& transform) const {
  const auto found = matches(text);
  std::string result(text);
  // Working backwards keeps the byte offsets of the earlier matches valid when a replacement
  // differs in length. Group texts are cut from the untouched text, so transform doesn't see
  // earlier replacements.
  for (auto match = found.rbegin(); match != found.rend(); ++match) {
    std::vector<std::string> groups;
    groups.reserve(match->groups.size());
    for (const auto& group : match->groups) groups.push_back(groupText(text, group));
    if (auto replacement = transform(groups))
      result.replace(match->start, match->end - match->start, *replacement);
  }
  return result;
}

std::string groupText(std::string_view text, const TtsRegex::Group& group) {
  if (!group.matched) return {};
  return std::string(text.substr(group.start, group.end - group.start));
}

}  // namespace rivulet::tts_detail
