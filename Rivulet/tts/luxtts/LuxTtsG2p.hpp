// English text to the phoneme string the LuxTTS phoneme table reads. The text is cut into
// tokens (ASCII words with their apostrophes, digit runs, single other characters),
// hyphenated compounds are joined, and the tokens are cut into clauses at punctuation. Each
// clause is read by the clause pronouncer; clause punctuation is kept (", " ";" ":" with a
// space after, "." "!" "?" without), and an inner "." or "!" ("example.com") is read aloud.
// Immutable once built; thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/tts/luxtts/LuxTtsClausePronouncer.hpp"
#include "Rivulet/tts/luxtts/LuxTtsLexicon.hpp"

namespace rivulet {

class LuxTtsG2p {
 public:
  // A token and its place in the text, in Unicode scalars (`end` exclusive).
  struct RawToken {
    std::string text;
    std::size_t start = 0, end = 0;
    bool operator==(const RawToken&) const = default;
  };

  // Reads the lexicon and auxiliary files from the application's resource folder. Throws
  // LuxTtsError(tokenizerFailed): "bundled G2P resources missing" when either is absent,
  // and the lexicon's loading errors.
  LuxTtsG2p();
  LuxTtsG2p(const std::filesystem::path& lexiconFile, const std::filesystem::path& auxFile);
  explicit LuxTtsG2p(std::shared_ptr<const LuxTtsLexicon> lexicon);

  // normalize() of the English normalizer, then phonemizeNormalized().
  std::string phonemize(std::string_view text) const;
  // Text the normalizer has already spelled out; digits left in it read as nothing.
  std::string phonemizeNormalized(std::string_view text) const;
  static std::vector<RawToken> rawTokens(std::string_view text);

  const LuxTtsLexicon::Row* lookup(std::string_view word) const { return lexicon_->lookup(word); }
  std::string oovPron(std::string_view word) const;
  const LuxTtsLexicon& lexicon() const { return *lexicon_; }
  const LuxTtsClausePronouncer& pronouncer() const { return pronouncer_; }

 private:
  std::shared_ptr<const LuxTtsLexicon> lexicon_;
  LuxTtsClausePronouncer pronouncer_;
};

}  // namespace rivulet
