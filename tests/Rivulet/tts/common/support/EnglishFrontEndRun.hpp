// The English front end run as a synthesis engine runs it, for the end-to-end test and the
// benchmark: SSML, then the written-to-spoken normalizer, then each word through its
// phonetic override, the lexicon (case-sensitive table, then the lower-case one), letter
// names for initialisms, and the grapheme-to-phoneme model for the rest; the phoneme
// string is cut into chunks. Punctuation passes through; words are joined by spaces.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/tts/common/LexiconAssetCache.hpp"

namespace rivulet::testing {

struct FrontEndResult {
  std::string normalizedText;
  std::string phonemes;
  std::vector<std::string> chunks;
  std::vector<std::string> outOfLexicon;  // the words handed to the model, in order
};

class EnglishFrontEndRun {
 public:
  using GraphemeToPhoneme = std::function<std::optional<std::vector<std::string>>(std::string_view word)>;

  EnglishFrontEndRun(LexiconAssetCache::Lexicons lexicons, GraphemeToPhoneme g2p)
      : lexicons_(std::move(lexicons)), g2p_(std::move(g2p)) {}

  FrontEndResult run(std::string_view text, std::size_t maxChunkLength = 240) const;

 private:
  std::optional<std::vector<std::string>> lookUp(const std::string& word) const;

  LexiconAssetCache::Lexicons lexicons_;
  GraphemeToPhoneme g2p_;
};

}  // namespace rivulet::testing
