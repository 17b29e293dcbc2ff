// The text comparisons the vocabulary's limits, conflicts and search are defined by.
// Thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace quedra::vocabulary_text {

// User-perceived characters (extended grapheme clusters): "e" + combining accent is one,
// a flag emoji is one.
std::size_t characterCount(std::string_view text);

// Equal once case is folded, the same way in every locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// `text` holds `query` when both are lower-cased under the user's current locale.
bool containsIgnoringCase(std::string_view text, std::string_view query);

}  // namespace quedra::vocabulary_text
