// Keeps back-to-back dictations into one field apart: the text to paste after what the
// field already holds before its caret.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quedra {

// `transcript` with one space before it when the text before the caret is known and ends
// in something other than white space or an opening bracket, and the transcript does not
// start with white space itself. Unknown text (nullopt), an empty field and a caret at
// its start leave the transcript as it is.
std::string spacedForCaret(std::string_view transcript, const std::optional<std::string>& textBeforeCaret);

}  // namespace quedra
