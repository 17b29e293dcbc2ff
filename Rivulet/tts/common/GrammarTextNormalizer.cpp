/*
 * Passes text through the grammar library piece by piece and falls back to the original wording of
 * a piece the library does not answer. One code table serves both directions of the language
 * mapping, and normalize uses it to pick the grammar.
 */
#include "Rivulet/tts/common/GrammarTextNormalizer.hpp"

#include <array>
#include <memory>

#include "text_processing/tp.h"

namespace rivulet::GrammarTextNormalizer {
namespace {

constexpr std::array<std::pair<Language, std::string_view>, 7> kCodes = {{{Language::english, "en"},
                                                                          {Language::mandarin, "zh"},
                                                                          {Language::japanese, "ja"},
                                                                          {Language::french, "fr"},
                                                                          {Language::spanish, "es"},
                                                                          {Language::german, "de"},
                                                                          {Language::hindi, "hi"}}};

}  // namespace

std::string_view rawValue(Language language) {
  for (const auto& [candidate, code] : kCodes)
    if (candidate == language) return code;
  return "en";
}

std::optional<Language> languageFromRawValue(std::string_view code) {
  for (const auto& [language, candidate] : kCodes)
    if (candidate == code) return language;
  return std::nullopt;
}

std::optional<std::string> libraryAnswer(std::string_view text, std::string_view languageCode) {
  // The library takes C strings, and a string_view need not end in a NUL, so both arguments are
  // copied first.
  const std::string input(text);
  const std::string language(languageCode);
  // The library's buffer has to go back through its own free function; the deleter does that even
  // if building the result string throws.
  std::unique_ptr<char, decltype(&tp_free_string)> answer(tp_tn_fst(input.c_str(), language.c_str()),
                                                          &tp_free_string);
  if (!answer) return std::nullopt;
  return std::string(answer.get());
}

std::string normalize(std::string_view text, Language language) {
  std::string result;
  std::size_t start = 0;
  while (true) {
    const auto nul = text.find('\0', start);
    // For "a\0b" the first pass takes "a" and moves start to 2, the second takes "b" and ends.
    // After a trailing NUL, start equals the size, which substr accepts and answers with an empty
    // part.
    const auto part =
        text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start);
    result += libraryAnswer(part, rawValue(language)).value_or(std::string(part));
    if (nul == std::string_view::npos) break;
    result += '\0';
    start = nul + 1;
  }
  return result;
}

}  // namespace rivulet::GrammarTextNormalizer
