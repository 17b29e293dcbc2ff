// Spoken punctuation words written as their marks: *comma* ",", *question mark* "?".
//
// The table is built once on first use; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::itn::en::punctuation {

// The mark when the whole text is one punctuation word; nothing otherwise.
std::optional<std::string> parse(std::string_view text);

// How a mark sits in written text: a closing mark (, . ; : ! ? ... and closing brackets)
// joins the word before it, an opening bracket the word after it; the others stand alone.
enum class Attachment { none, previous, next };
Attachment attachment(std::string_view mark);

}  // namespace text_processing::itn::en::punctuation
