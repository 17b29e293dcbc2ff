// The cleaning applied to every term and alias read from a vocabulary file. Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivulet::VocabularyTermSanitizer {

struct Result {
  std::string sanitized;
  std::vector<std::string> warnings;  // in the order the checks run
};

// Tabs, line breaks and other white space inside the text become single spaces (none at the
// ends, none beside a space already there), so the words of "foo<TAB>bar" stay apart; other
// control characters stay. Warnings: "contains control characters", "contains diacritics -
// consider adding ASCII alias", "contains numbers", "contains unusual characters" (anything
// but letters, marks, spaces, tabs, "-" and "'").
Result sanitize(std::string_view text);

}  // namespace rivulet::VocabularyTermSanitizer
