/*
 * Precomputes the text of every short run of words in two flat tables, so that searching many
 * terms only looks strings up. The constructor normalizes the single words first, since both
 * tables are built from them. The accessors then compute slots from start and length without
 * checking bounds, so callers must keep start + length within count().
 */
#include "Rivulet/vocabulary/TranscriptWords.hpp"

#include "Rivulet/vocabulary/VocabularyText.hpp"

namespace rivulet {

TranscriptWords::TranscriptWords(const std::vector<RescorerWordTiming>& words) {
  for (const auto& word : words) {
    normalized_.push_back(VocabularyText::normalizeForSimilarity(word.word));
    characters_.push_back(VocabularyText::comparableCharacters(normalized_.back()));
  }
  // Four slots per word: start 2, length 3 is slot 2 * 4 + 3 - 1 = 10. Slots for runs past the
  // last word stay empty.
  spans_.resize(words.size() * kLongestSpan);
  compounds_.resize(words.size() * 2);
  for (std::size_t start = 0; start < words.size(); ++start) {
    // Grows by one word per step, so the three-word compound extends the two-word one. Start 2,
    // length 3 lands in slot 2 * 2 + 3 - 2 = 5.
    VocabularyText::CharacterCodes joined = characters_[start];
    for (std::size_t length = 2; length <= 3 && start + length <= words.size(); ++length) {
      joined += characters_[start + length - 1];
      compounds_[start * 2 + length - 2] = joined;
    }
  }
  for (std::size_t start = 0; start < words.size(); ++start) {
    std::string phrase;
    for (std::int64_t length = 1; length <= kLongestSpan && start + length <= words.size(); ++length) {
      if (length > 1) phrase += ' ';
      phrase += words[start + length - 1].word;
      Span& span = spans_[start * kLongestSpan + static_cast<std::size_t>(length - 1)];
      span.phrase = phrase;
      // Longer runs are normalized from the written phrase, not joined from normalized words.
      span.normalized = length == 1 ? normalized_[start] : VocabularyText::normalizeForSimilarity(phrase);
      span.characters =
          length == 1 ? characters_[start] : VocabularyText::comparableCharacters(span.normalized);
    }
  }
}

const TranscriptWords::Span& TranscriptWords::span(std::int64_t start, std::int64_t length) const {
  return spans_[static_cast<std::size_t>(start * kLongestSpan + length - 1)];
}

const std::string& TranscriptWords::phrase(std::int64_t start, std::int64_t length) const {
  return span(start, length).phrase;
}

const std::string& TranscriptWords::normalizedPhrase(std::int64_t start, std::int64_t length) const {
  return span(start, length).normalized;
}

const VocabularyText::CharacterCodes& TranscriptWords::phraseCharacters(std::int64_t start,
                                                                        std::int64_t length) const {
  return span(start, length).characters;
}

std::vector<std::string> TranscriptWords::normalizedSpan(std::int64_t start, std::int64_t length) const {
  return {normalized_.begin() + start, normalized_.begin() + start + length};
}

std::vector<std::int64_t> TranscriptWords::indices(std::int64_t start, std::int64_t length) const {
  std::vector<std::int64_t> result;
  for (std::int64_t k = 0; k < length; ++k) result.push_back(start + k);
  return result;
}

}  // namespace rivulet
