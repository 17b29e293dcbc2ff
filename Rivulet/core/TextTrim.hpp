// Trimming helpers shared by the recognizer's text assembly.
#pragma once

#include <string>
#include <string_view>

namespace rivulet::detail {

// `text` without leading and trailing space separators and tabs; line breaks stay.
std::string trimSpacesAndTabs(std::string_view text);

// `text` with every U+2581 (the vocabulary's word-start mark) replaced by `replacement`.
std::string replaceWordBoundary(std::string_view text, std::string_view replacement);

}  // namespace rivulet::detail
