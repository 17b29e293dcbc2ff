// English text into the phoneme string of the StyleTTS2 and Brindle models. Each word is
// looked up in the English lexicon, read as letter names when it is an initialism, and
// otherwise handed to the grapheme-to-phoneme model; a word nothing resolves goes out as
// its letters. Words and punctuation come out separated by single spaces.
//
// Immutable after construction; `phonemize` may be called from any thread as far as the
// grapheme-to-phoneme function allows (the shared model serializes its calls).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/common/LexiconAssetCache.hpp"

namespace rivulet {

class StyleTTS2Phonemizer {
 public:
  // One word into its phoneme tokens, or nothing when the model has no answer. May throw;
  // a failure only makes that word pass as its letters.
  using GraphemeToPhoneme = std::function<std::optional<std::vector<std::string>>(std::string_view word)>;

  // Either table may be empty; the phonemizer then leans on the model alone.
  StyleTTS2Phonemizer(LexiconAssetCache::Table wordToPhonemes,
                      LexiconAssetCache::Table caseSensitiveWordToPhonemes,
                      GraphemeToPhoneme graphemeToPhoneme);

  // Blank text gives "". Throws StyleTTS2Error(phonemizationFailed) when no word of the text
  // was resolved by the lexicon, letter names or the model.
  std::string phonemize(std::string_view text) const;

  // The lexicon's shorthand capitals written out: A eɪ, I aɪ, O oʊ, W aʊ, Y ɔɪ.
  static std::string expandShorthand(std::string_view tokens);

  // Words of `text`: letters, digits, "'" and "-" run together; white space separates;
  // every other character is a word of its own.
  static std::vector<std::string> splitWords(std::string_view text);

  // Lower-cased, keeping letters, marks, decimal digits and "'" only.
  static std::string normalizeKey(std::string_view word);

 private:
  std::optional<std::vector<std::string>> lookupLexicon(const std::string& word) const;
  std::optional<std::string> spellAsLetterNames(const std::string& word) const;

  AppLogger logger_{"StyleTTS2Phonemizer"};
  LexiconAssetCache::Table wordToPhonemes_;
  LexiconAssetCache::Table caseSensitiveWordToPhonemes_;
  GraphemeToPhoneme graphemeToPhoneme_;
};

}  // namespace rivulet
