/*
 * Finds where a pattern matches and cuts text at those byte ranges. The SplitPattern forms all go
 * through ranges, which compiles a regular expression anew on each call; the Regex overload takes
 * one already compiled. Each cutter walks the matches left to right, with "previous" marking where
 * the text not yet emitted begins, and then emits the tail.
 */
#include "Tallow/tokenizers/TextSplitting.hpp"

#include <optional>

namespace tallow::text_splitting {

std::vector<std::pair<std::size_t, std::size_t>> ranges(std::string_view text, const SplitPattern& pattern) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (pattern.isRegularExpression) {
    const auto expression = Regex::compile(pattern.text);
    if (!expression) return out;
    for (const auto& match : expression->matches(text)) out.emplace_back(match.start, match.end);
    return out;
  }
  // An empty literal would be found at the same offset forever, since the search advances by the
  // pattern's length.
  if (pattern.text.empty()) return out;
  // Resuming past the whole match prevents overlap: "aa" in "aaa" gives only (0, 2).
  for (std::size_t at = text.find(pattern.text); at != std::string_view::npos;
       at = text.find(pattern.text, at + pattern.text.size()))
    out.emplace_back(at, at + pattern.text.size());
  return out;
}

std::vector<std::string> matchedTexts(std::string_view text, const SplitPattern& pattern) {
  std::vector<std::string> out;
  for (const auto& [begin, end] : ranges(text, pattern)) out.emplace_back(text.substr(begin, end - begin));
  return out;
}

std::vector<std::string> split(std::string_view text, const SplitPattern& pattern, bool includeSeparators) {
  std::vector<std::string> out;
  std::size_t previous = 0;
  for (const auto& [begin, end] : ranges(text, pattern)) {
    if (begin > previous) out.emplace_back(text.substr(previous, begin - previous));
    if (includeSeparators && end > begin) out.emplace_back(text.substr(begin, end - begin));
    previous = end;
  }
  if (previous < text.size()) out.emplace_back(text.substr(previous));
  return out;
}

std::vector<std::string> split(std::string_view text, const SplitPattern& pattern,
                               SplitDelimiterBehavior behavior) {
  switch (behavior) {
    case SplitDelimiterBehavior::removed:
      return split(text, pattern, false);
    case SplitDelimiterBehavior::isolated:
      return split(text, pattern, true);
    // Each piece ends where a match ends: "a-b-c" cut at "-" gives "a-", "b-", "c".
    case SplitDelimiterBehavior::mergedWithPrevious: {
      std::vector<std::string> out;
      std::size_t previous = 0;
      for (const auto& [begin, end] : ranges(text, pattern)) {
        if (end > previous) out.emplace_back(text.substr(previous, end - previous));
        previous = end;
      }
      if (previous < text.size()) out.emplace_back(text.substr(previous));
      return out;
    }
    case SplitDelimiterBehavior::mergedWithNext: {
      std::vector<std::string> out;
      // Returns before the final unconditional append, which would turn an empty text into one
      // empty piece.
      if (text.empty()) return out;
      std::size_t previous = 0;
      for (const auto& match : ranges(text, pattern)) {
        const std::size_t begin = match.first;
        // A match at the start already opens the first piece, so cutting there would add an empty
        // one: "-a-b" gives "-a", "-b".
        if (begin == 0 || begin <= previous) continue;
        out.emplace_back(text.substr(previous, begin - previous));
        previous = begin;
      }
      out.emplace_back(text.substr(previous));
      return out;
    }
  }
  return {};
}

std::vector<std::string> split(std::string_view text, const Regex& expression) {
  const auto matches = expression.matches(text);
  if (matches.empty()) return {std::string(text)};
  std::vector<std::string> out;
  std::size_t previous = 0;
  for (const auto& match : matches) {
    if (match.start > previous) out.emplace_back(text.substr(previous, match.start - previous));
    // Only the chosen group survives and the rest of the match is dropped: "-([0-9])-" on "a-1-b"
    // gives "a", "1", "b".
    out.emplace_back(text.substr(match.groupStart, match.groupEnd - match.groupStart));
    previous = match.end;
  }
  if (previous < text.size()) out.emplace_back(text.substr(previous));
  return out;
}

}  // namespace tallow::text_splitting
