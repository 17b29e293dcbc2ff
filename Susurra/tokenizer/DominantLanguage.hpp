// Dominant-language recognition of a text from the writing systems of its letters: the
// ISO 639 code of the language a script identifies (kana gives "ja", Han "zh", Thai "th",
// Lao "lo", Myanmar "my", Hangul "ko", ...), nothing for scripts shared by many languages
// (Latin, Cyrillic, Arabic, ...) or a text without letters. Stateless; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace susurra {

std::optional<std::string> dominantLanguageCode(std::string_view text);

}  // namespace susurra
