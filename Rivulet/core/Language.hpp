// The 28 languages a caller may give as a recognition hint, with their ISO 639-1 codes and
// the script each is written in.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace rivulet {

enum class Script { latin, cyrillic, greek };

enum class Language {
  english,
  spanish,
  french,
  german,
  italian,
  portuguese,
  romanian,
  dutch,
  danish,
  swedish,
  finnish,
  hungarian,
  estonian,
  latvian,
  lithuanian,
  maltese,
  polish,
  czech,
  slovak,
  slovenian,
  croatian,
  bosnian,
  russian,
  ukrainian,
  belarusian,
  bulgarian,
  serbian,
  greek,
};

// Every language in declaration order.
const std::array<Language, 28>& allLanguages();
// The ISO 639-1 code: "en", "es", ... "el".
std::string_view rawValue(Language language);
// The language with exactly this code (case-sensitive); nullopt otherwise.
std::optional<Language> languageFromRawValue(std::string_view code);
Script script(Language language);

}  // namespace rivulet
