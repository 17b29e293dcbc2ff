/*
 * Turns written pinyin into a plain base and a tone number in two ways. normalize looks up each
 * character in a shared table of marked letters and lets the rest through, while parseDigitForm
 * accepts only letters with a closing tone digit and returns nothing for other input. Both write ü
 * as "v" and leave erhua false.
 */
#include "Rivulet/tts/mandarin/MandarinPinyinNormalizer.hpp"

#include <map>
#include <string>
#include <utility>

#include "platform/core/Unicode.hpp"

namespace rivulet::MandarinPinyinNormalizer {

namespace {

// Marked vowel (NFC) -> (plain letter, tone); tone 0 leaves the tone as it is.
const std::map<std::string, std::pair<char, int>, std::less<>>& toneMarks() {
  static const auto* table = [] {
    // Built once on first use and never freed, so the returned reference holds until the process
    // ends.
    auto* marks = new std::map<std::string, std::pair<char, int>, std::less<>>();
    const std::pair<const char*, char> rows[] = {{"āáǎà", 'a'}, {"ēéěè", 'e'}, {"īíǐì", 'i'},
                                                 {"ōóǒò", 'o'}, {"ūúǔù", 'u'}, {"ǖǘǚǜ", 'v'}};
    for (const auto& [vowels, base] : rows) {
      const std::u32string scalars = platform::unicode::decodeUtf8(vowels);
      // The vowels of a row stand in tone order, so the index gives the tone: ǎ at index 2 becomes
      // ('a', 3).
      for (std::size_t i = 0; i < scalars.size(); ++i)
        (*marks)[platform::unicode::encodeUtf8(std::u32string(1, scalars[i]))] = {base,
                                                                                  static_cast<int>(i) + 1};
    }
    (*marks)["ń"] = {'n', 2};
    (*marks)["ň"] = {'n', 3};
    (*marks)["ǹ"] = {'n', 4};
    (*marks)["ḿ"] = {'m', 2};
    (*marks)["ü"] = {'v', 0};
    return marks;
  }();
  return *table;
}

}  // namespace

MandarinSyllable normalize(std::string_view syllable) {
  MandarinSyllable result{.base = "", .tone = 5, .erhua = false};
  for (const std::string& character : platform::unicode::graphemeClusters(syllable)) {
    // Composing first lets "a" with a separate combining caron match the same key as "ǎ".
    const auto found = toneMarks().find(platform::unicode::normalizeNfc(character));
    if (found == toneMarks().end()) {
      result.base += character;
      continue;
    }
    result.base += found->second.first;
    // "lǜ" gives "lv" with tone 4, while "lü" gives "lv" and stays at tone 5. With several marks
    // the last one wins.
    if (found->second.second != 0) result.tone = found->second.second;
  }
  return result;
}

std::optional<MandarinSyllable> parseDigitForm(std::string_view token) {
  if (token.empty()) return std::nullopt;
  const std::vector<std::string> characters = platform::unicode::graphemeClusters(token);
  const std::string& last = characters.back();
  if (last.size() != 1 || last[0] < '1' || last[0] > '5') return std::nullopt;
  std::string rest;
  for (std::size_t i = 0; i + 1 < characters.size(); ++i) rest += characters[i];
  rest = platform::unicode::toLower(rest);
  if (rest.empty()) return std::nullopt;
  std::string base;
  for (const std::string& character : platform::unicode::graphemeClusters(rest)) {
    // Only an unmarked ü passes: "LÜ4" gives "lv" with tone 4, but "lǜ4" is refused.
    if (platform::unicode::normalizeNfc(character) == "ü") {
      base += 'v';
    } else if (character.size() == 1 && character[0] >= 'a' && character[0] <= 'z') {
      base += character;
    } else {
      return std::nullopt;
    }
  }
  return MandarinSyllable{.base = base, .tone = last[0] - '0', .erhua = false};
}

}  // namespace rivulet::MandarinPinyinNormalizer
