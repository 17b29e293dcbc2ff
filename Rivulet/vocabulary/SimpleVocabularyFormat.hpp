// The simple text vocabulary format, one term a line:
//   # a comment (whole lines only)
//   Anselm
//   New York: NY, Big Apple
// Lines split at LF, CR, CR LF, VT, FF, U+0085, U+2028 and U+2029 and are trimmed; blank and
// "#" lines are skipped. A line with ":" gives the term before its first ":" and the
// comma-separated aliases after it (later ":" belong to the aliases). Terms and aliases are
// sanitized without logging; empty ones are dropped. Every term has weight 10 and no token
// ids or threshold. Pure; thread-safe.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Rivulet/asr/CustomVocabularyTerm.hpp"

namespace rivulet::SimpleVocabularyFormat {

// The terms in file order; nullopt when the bytes are not UTF-8.
std::optional<std::vector<CustomVocabularyTerm>> parse(std::string_view bytes);

}  // namespace rivulet::SimpleVocabularyFormat
