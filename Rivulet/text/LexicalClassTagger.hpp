// The part-of-speech question the text normalizer asks before it hides a spoken
// punctuation word: is the word at this place of the text a noun, verb, adjective or adverb?
//
// Implementations must be safe to call from any thread at once.
#pragma once

#include <cstddef>
#include <string_view>

namespace rivulet {

class LexicalClassTagger {
 public:
  virtual ~LexicalClassTagger() = default;

  // True when the word that begins at byte `offset` of `text` is, in that text, a noun, a
  // verb, an adjective or an adverb; false for any other class or when there is no answer.
  virtual bool isContentWord(std::string_view text, std::size_t offset) const = 0;
};

}  // namespace rivulet
