// The word splitter and word error of the benches: texts compared as lower-cased words.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quedra::LivePreviewBench {

// The text lower-cased (full Unicode) and split at every scalar that is not a letter,
// mark or number, except the ASCII apostrophe, which stays inside words; no empty words.
// Invalid UTF-8 sequences split like punctuation.
std::vector<std::string> words(std::string_view text);

// Word-level Levenshtein distance with unit costs.
std::size_t wordDistance(const std::vector<std::string>& hypothesis,
                         const std::vector<std::string>& reference);

// The word error of `hypothesis` in percent of the reference's words: 100 when the
// reference has no words but the hypothesis has, 0 when neither has. Not capped at 100.
double wordError(std::string_view hypothesis, std::string_view reference);

}  // namespace quedra::LivePreviewBench
