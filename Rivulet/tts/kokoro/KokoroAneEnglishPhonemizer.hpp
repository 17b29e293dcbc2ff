// Normalized English text into one Kokoro phoneme string, word by word: the user's own
// lexicon, the letter-name overrides, the two pronunciation lexicons, initialisms read as
// letters, hyphenated compounds by their parts, and last the grapheme-to-phoneme fallback.
// Allowed punctuation sticks to the word before it. An immutable value; thread-safe as far
// as the fallback is.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet {

class KokoroAneEnglishPhonemizer {
 public:
  using Lexicon = std::map<std::string, std::vector<std::string>, std::less<>>;
  // A word's phoneme tokens, or nothing; may throw, which ends phonemize.
  using Fallback = std::function<std::optional<std::vector<std::string>>(const std::string& key)>;

  Lexicon wordToPhonemes;               // keyed by lower-case word
  Lexicon caseSensitiveWordToPhonemes;  // keyed by the word as written; letter names too
  std::map<std::string, std::string, std::less<>> customLexicon;
  std::set<std::string, std::less<>> allowedPunctuation;  // one-character texts

  // Throws KokoroAneError(inputProcessingFailed) for blank text or when nothing at all was
  // produced, and whatever the fallback throws.
  std::string phonemize(std::string_view text, const Fallback& fallback) const;

  // Curly and modifier apostrophes become "'".
  static std::string normalizeApostrophes(std::string_view text);
  // Words (letters, numbers, hyphens, inner and known leading apostrophes) and single
  // characters for everything else but white space.
  static std::vector<std::string> splitWords(std::string_view text);
  // Lower-cased, keeping letters, marks, decimal digits and the apostrophe.
  static std::string normalizeKey(std::string_view word);

 private:
  std::optional<std::string> resolveWord(const std::string& word, const Fallback& fallback) const;
  std::optional<std::string> resolveHyphenatedCompound(const std::string& word,
                                                       const Fallback& fallback) const;
  std::optional<std::string> spellAsLetterNames(const std::string& word) const;
};

}  // namespace rivulet
