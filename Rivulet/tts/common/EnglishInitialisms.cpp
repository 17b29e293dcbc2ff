/*
 * Holds the fixed letter-name words and tests a word's shape by its grapheme clusters.
 */
#include "Rivulet/tts/common/EnglishInitialisms.hpp"

#include "platform/core/Unicode.hpp"

namespace rivulet::EnglishInitialisms {

const std::set<std::string, std::less<>>& letterNameOverrides() {
  static const std::set<std::string, std::less<>> overrides = {"AI", "US"};
  return overrides;
}

bool isCandidate(std::string_view word) {
  const auto characters = platform::unicode::graphemeClusters(word);
  // The length counts clusters, not bytes; an accented capital is one cluster of several bytes,
  // which the size test below refuses.
  if (characters.size() < 2 || characters.size() > 5) return false;
  for (const auto& character : characters)
    if (character.size() != 1 || character[0] < 'A' || character[0] > 'Z') return false;
  return true;
}

}  // namespace rivulet::EnglishInitialisms
