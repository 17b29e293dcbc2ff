// The transcript's words prepared once per rescoring pass: normalized, split into comparable
// characters, and the normalized phrases of every run of two to four words. Thread-compatible.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Rivulet/vocabulary/RescorerWordTiming.hpp"
#include "Rivulet/vocabulary/VocabularyText.hpp"

namespace rivulet {

class TranscriptWords {
 public:
  static constexpr std::int64_t kLongestSpan = 4;

  explicit TranscriptWords(const std::vector<RescorerWordTiming>& words);

  std::int64_t count() const { return static_cast<std::int64_t>(normalized_.size()); }
  const std::string& normalized(std::int64_t index) const {
    return normalized_[static_cast<std::size_t>(index)];
  }
  const VocabularyText::CharacterCodes& characters(std::int64_t index) const {
    return characters_[static_cast<std::size_t>(index)];
  }
  // The words from `start` joined by spaces, as written and normalized as a whole.
  const std::string& phrase(std::int64_t start, std::int64_t length) const;
  const std::string& normalizedPhrase(std::int64_t start, std::int64_t length) const;
  const VocabularyText::CharacterCodes& phraseCharacters(std::int64_t start, std::int64_t length) const;
  // The normalized words from `start` run together without spaces (length 2 or 3).
  const VocabularyText::CharacterCodes& compoundCharacters(std::int64_t start, std::int64_t length) const {
    return compounds_[static_cast<std::size_t>(start * 2 + length - 2)];
  }
  // The normalized words from `start`.
  std::vector<std::string> normalizedSpan(std::int64_t start, std::int64_t length) const;
  std::vector<std::int64_t> indices(std::int64_t start, std::int64_t length) const;

 private:
  struct Span {
    std::string phrase;
    std::string normalized;
    VocabularyText::CharacterCodes characters;
  };
  const Span& span(std::int64_t start, std::int64_t length) const;

  std::vector<std::string> normalized_;
  std::vector<VocabularyText::CharacterCodes> characters_;
  std::vector<Span> spans_;
  std::vector<VocabularyText::CharacterCodes>
      compounds_;  // [start][length - 2], length 2 and 3  // [start][length - 1], length 1 to kLongestSpan
};

}  // namespace rivulet
