// The transcript as it may reach another application. Words come from the models and from
// the user's vocabulary, and the target may be a terminal: control characters there would
// run as commands (escape sequences, a bell), and bidirectional overrides would make the
// pasted text read differently from what was said.
#pragma once

#include <string>
#include <string_view>

namespace quedra {

// `text` without the C0 controls other than newline and tab, DEL, the C1 controls
// (U+0080-U+009F) and the bidirectional embeddings, overrides and isolates (U+202A-U+202E,
// U+2066-U+2069). Everything else, invalid UTF-8 included, is kept byte for byte.
std::string pastableText(std::string_view text);

}  // namespace quedra
