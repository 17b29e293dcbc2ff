// The text operations the tokenizer components are built from: the matches of a pattern in
// a text and the ways of cutting the text at them. A pattern is a regular expression (ICU
// syntax) or a literal text. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tallow/tokenizers/Regex.hpp"

namespace tallow {

enum class SplitDelimiterBehavior { removed, isolated, mergedWithPrevious, mergedWithNext };

struct SplitPattern {
  std::string text;
  bool isRegularExpression = false;
};

namespace text_splitting {

// Byte ranges (begin, end) of every match, left to right, without overlap. A regular
// expression that does not compile matches nothing; an empty literal matches nothing.
std::vector<std::pair<std::size_t, std::size_t>> ranges(std::string_view text, const SplitPattern& pattern);
std::vector<std::string> matchedTexts(std::string_view text, const SplitPattern& pattern);

// The non-empty stretches between matches, each followed by its match when asked.
std::vector<std::string> split(std::string_view text, const SplitPattern& pattern, bool includeSeparators);
std::vector<std::string> split(std::string_view text, const SplitPattern& pattern,
                               SplitDelimiterBehavior behavior);
// Around a compiled expression: the non-empty stretches between matches and, for each match,
// the text of its highest-numbered participating group (the whole match when none took
// part). With no match, the whole text is the only piece.
std::vector<std::string> split(std::string_view text, const Regex& expression);

}  // namespace text_splitting
}  // namespace tallow
