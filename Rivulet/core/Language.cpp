/*
 * Keeps code and script of each language in one constant table. Lookups from a language index the
 * table directly, and the lookup from a code scans it. The list of languages is copied out of the
 * same table, so its order follows the rows.
 */
#include "Rivulet/core/Language.hpp"

namespace rivulet {
namespace {

struct Entry {
  Language language;
  std::string_view code;
  Script script;
};

// Rows must stand in the order of the Language enumerators, because `entry` uses the enumerator's
// value as the index: Language::spanish is 1, and row 1 holds "es". A row out of place would give
// a language another one's code and script.
constexpr Entry kEntries[] = {
    {Language::english, "en", Script::latin},       {Language::spanish, "es", Script::latin},
    {Language::french, "fr", Script::latin},        {Language::german, "de", Script::latin},
    {Language::italian, "it", Script::latin},       {Language::portuguese, "pt", Script::latin},
    {Language::romanian, "ro", Script::latin},      {Language::dutch, "nl", Script::latin},
    {Language::danish, "da", Script::latin},        {Language::swedish, "sv", Script::latin},
    {Language::finnish, "fi", Script::latin},       {Language::hungarian, "hu", Script::latin},
    {Language::estonian, "et", Script::latin},      {Language::latvian, "lv", Script::latin},
    {Language::lithuanian, "lt", Script::latin},    {Language::maltese, "mt", Script::latin},
    {Language::polish, "pl", Script::latin},        {Language::czech, "cs", Script::latin},
    {Language::slovak, "sk", Script::latin},        {Language::slovenian, "sl", Script::latin},
    {Language::croatian, "hr", Script::latin},      {Language::bosnian, "bs", Script::latin},
    {Language::russian, "ru", Script::cyrillic},    {Language::ukrainian, "uk", Script::cyrillic},
    {Language::belarusian, "be", Script::cyrillic}, {Language::bulgarian, "bg", Script::cyrillic},
    {Language::serbian, "sr", Script::cyrillic},    {Language::greek, "el", Script::greek},
};

// Does no range check, so `language` must be a declared enumerator.
const Entry& entry(Language language) { return kEntries[static_cast<int>(language)]; }

}  // namespace

const std::array<Language, 28>& allLanguages() {
  // Filled on the first call; initialization of a local static is thread-safe, and later calls
  // return the same array.
  static const std::array<Language, 28> languages = [] {
    std::array<Language, 28> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = kEntries[i].language;
    return all;
  }();
  return languages;
}

std::string_view rawValue(Language language) { return entry(language).code; }

std::optional<Language> languageFromRawValue(std::string_view code) {
  for (const Entry& candidate : kEntries) {
    if (candidate.code == code) return candidate.language;
  }
  return std::nullopt;
}

Script script(Language language) { return entry(language).script; }

}  // namespace rivulet
