// The normalized spellings of vocabulary terms the rescorer compares transcript words with,
// and the rules a similarity must pass before any acoustic work. Pure; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Rivulet/vocabulary/CustomVocabularyContext.hpp"

namespace rivulet {

struct NormalizedForm {
  std::string normalized;  // normalizeForSimilarity of the term's text or an alias
  std::int64_t wordCount = 0;
  std::optional<std::string> matchedAlias;  // the alias as written; absent for the term's text
  friend bool operator==(const NormalizedForm&, const NormalizedForm&) = default;
};

namespace VocabularyForms {

// The canonical text, then each alias; empty and repeated normalizations dropped (the first
// one wins).
std::vector<NormalizedForm> normalizedForms(const std::string& canonicalTerm,
                                            const std::vector<std::string>& aliases);

// The forms of a term with the aliases of every vocabulary term of the same lower-cased text
// (vocabulary order), then its own.
std::vector<NormalizedForm> buildNormalizedForms(const CustomVocabularyContext& vocabulary,
                                                 const CustomVocabularyTerm& term);

// Every term's and alias's normalization, empty ones left out.
std::unordered_set<std::string> buildVocabularyNormalizedSet(const CustomVocabularyContext& vocabulary);

// Function words a one-word span never becomes a term for; the multi-word list is a subset that
// raises a span's threshold to 0.85.
bool isStopword(const std::string& normalizedWord);
bool isMultiWordStopword(const std::string& normalizedWord);

// The threshold after the length-ratio rule: a word of at most 4 characters shorter than 3/4
// of the term must reach 0.8.
float checkLengthRatioRules(const std::string& normalizedWord, const std::string& vocabTerm,
                            float minSimilarity);

struct StopwordVerdict {
  bool shouldSkip = false;
  float adjustedMinSimilarity = 0;
};
// A one-word stopword span is skipped; a longer span holding a multi-word stopword needs 0.85.
StopwordVerdict checkStopwordRules(const std::vector<std::string>& spanWords, float minSimilarity);

}  // namespace VocabularyForms
}  // namespace rivulet
