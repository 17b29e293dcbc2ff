// The synthesis side's typed entry to the written-to-spoken grammars of the text
// normalization library: numbers, dates and amounts become the words a voice says, for
// seven languages. Never fails: where the library gives no result the text comes back
// unchanged. A NUL inside the text separates parts that are normalized one by one and
// joined again, so nothing after it is lost. Stateless; callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rivulet::GrammarTextNormalizer {

enum class Language { english, mandarin, japanese, french, spanish, german, hindi };

// "en", "zh", "ja", "fr", "es", "de", "hi".
std::string_view rawValue(Language language);
// Exactly those codes (lower case).
std::optional<Language> languageFromRawValue(std::string_view code);

std::string normalize(std::string_view text, Language language);

// The library's answer for NUL-free `text`, or nothing.
std::optional<std::string> libraryAnswer(std::string_view text, std::string_view languageCode);

}  // namespace rivulet::GrammarTextNormalizer
