/*
 * Supplies the normalized spellings a term can be recognized by and the rules that make a match
 * harder to accept. Forms and the vocabulary set go through the same normalization, so a
 * transcript word must be normalized before it is looked up or compared. The threshold rules
 * return the given minimum or a higher value, never a lower one.
 */
#include "Rivulet/vocabulary/VocabularyForms.hpp"

#include <algorithm>

#include "Rivulet/vocabulary/ContextBiasingConstants.hpp"
#include "Rivulet/vocabulary/VocabularyText.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::VocabularyForms {
namespace {

const std::unordered_set<std::string>& multiWordStopwords() {
  static const std::unordered_set<std::string> words{
      "a",      "an",      "the",   "some", "any",  "no",    "every", "each",  "all",   "and",   "or",
      "but",    "so",      "if",    "then", "than", "as",    "in",    "on",    "at",    "to",    "for",
      "of",     "with",    "by",    "from", "up",   "down",  "out",   "about", "into",  "over",  "after",
      "before", "between", "under", "is",   "are",  "was",   "were",  "be",    "been",  "being", "am",
      "have",   "has",     "had",   "do",   "does", "did",   "will",  "would", "can",   "could", "i",
      "you",    "he",      "she",   "it",   "we",   "they",  "me",    "him",   "her",   "us",    "them",
      "my",     "your",    "his",   "its",  "our",  "their", "this",  "that",  "these", "those", "who",
      "what",   "which",   "where", "when", "how",  "why"};
  return words;
}

// Starts from a copy of the multi-word list, so every word there is a stopword here too. The added
// words count only when judged singly: "go" is a stopword, but does not raise the bar for a longer
// span.
const std::unordered_set<std::string>& stopwords() {
  // A function-local static is built once, on first use, and the language makes that
  // initialization thread-safe.
  static const std::unordered_set<std::string> words = [] {
    std::unordered_set<std::string> all = multiWordStopwords();
    for (const char* word :
         {"go",   "goes", "went", "come", "comes", "came", "get",   "got",   "take",  "took",
          "make", "made", "say",  "said", "see",   "saw",  "know",  "knew",  "think", "thought",
          "just", "also", "only", "even", "still", "now",  "here",  "there", "very",  "well",
          "back", "way",  "own",  "new",  "old",   "good", "great", "first", "last"})
      all.insert(word);
    return all;
  }();
  return words;
}

std::int64_t characterCount(const std::string& text) {
  return static_cast<std::int64_t>(VocabularyText::comparableCharacters(text).size());
}

std::int64_t wordCountOf(const std::string& normalized) {
  std::int64_t count = 0;
  std::size_t start = 0;
  while (start <= normalized.size()) {
    const std::size_t space = std::min(normalized.find(' ', start), normalized.size());
    // Only non-empty stretches count, so doubled spaces add nothing and an empty string has no
    // words. "new york" stops at 3 and 8, giving 2.
    if (space > start) ++count;
    start = space + 1;
  }
  return count;
}

}  // namespace

std::vector<NormalizedForm> normalizedForms(const std::string& canonicalTerm,
                                            const std::vector<std::string>& aliases) {
  std::vector<NormalizedForm> forms;
  const auto add = [&](const std::string& text, std::optional<std::string> alias) {
    std::string normalized = VocabularyText::normalizeForSimilarity(text);
    if (normalized.empty()) return;
    // The first text to reach a normalized form keeps it, so an alias that normalizes like the
    // term is dropped and the match is reported without an alias.
    if (std::any_of(forms.begin(), forms.end(),
                    [&](const auto& form) { return form.normalized == normalized; }))
      return;
    // Counted before the string is moved into the list.
    const std::int64_t words = wordCountOf(normalized);
    forms.push_back({std::move(normalized), words, std::move(alias)});
  };
  // The term goes first: searches that replace only on a strictly better score then prefer it over
  // its aliases on a tie.
  add(canonicalTerm, std::nullopt);
  for (const auto& alias : aliases) add(alias, alias);
  return forms;
}

// Entries with the same lowercased text share their aliases: if "Anselm" is listed twice with one
// alias each, both entries get both. The term's own aliases are added again at the end, which
// covers a term that is not in the vocabulary; repeats are removed by normalizedForms.
std::vector<NormalizedForm> buildNormalizedForms(const CustomVocabularyContext& vocabulary,
                                                 const CustomVocabularyTerm& term) {
  std::vector<std::string> aliases;
  for (const auto& other : vocabulary.terms)
    if (other.textLowercased == term.textLowercased && other.aliases)
      aliases.insert(aliases.end(), other.aliases->begin(), other.aliases->end());
  if (term.aliases) aliases.insert(aliases.end(), term.aliases->begin(), term.aliases->end());
  return normalizedForms(term.text, aliases);
}

// Holds the forms of all terms without their owners, so a caller must compare with a term's own
// forms to learn whether a hit belongs to another term.
std::unordered_set<std::string> buildVocabularyNormalizedSet(const CustomVocabularyContext& vocabulary) {
  std::unordered_set<std::string> set;
  const auto add = [&](const std::string& text) {
    std::string normalized = VocabularyText::normalizeForSimilarity(text);
    if (!normalized.empty()) set.insert(std::move(normalized));
  };
  for (const auto& term : vocabulary.terms) {
    add(term.text);
    if (term.aliases)
      for (const auto& alias : *term.aliases) add(alias);
  }
  return set;
}

bool isStopword(const std::string& normalizedWord) { return stopwords().contains(normalizedWord); }
bool isMultiWordStopword(const std::string& normalizedWord) {
  return multiWordStopwords().contains(normalizedWord);
}

float checkLengthRatioRules(const std::string& normalizedWord, const std::string& vocabTerm,
                            float minSimilarity) {
  const std::int64_t termLength = characterCount(vocabTerm);
  // Avoids dividing by zero for a term without comparable characters.
  if (termLength == 0) return minSimilarity;
  const std::int64_t wordLength = characterCount(normalizedWord);
  const float ratio = static_cast<float>(wordLength) / static_cast<float>(termLength);
  // Both conditions must hold: the word is short in itself and short beside the term. A
  // 3-character word against a 12-character term has a ratio of 0.25. Such a word shares few
  // characters with the term, so a higher similarity is asked of it.
  if (ratio < ContextBiasingConstants::lengthRatioThreshold &&
      wordLength <= ContextBiasingConstants::shortWordMaxLength)
    return std::max(minSimilarity, ContextBiasingConstants::shortWordSimilarity);
  return minSimilarity;
}

StopwordVerdict checkStopwordRules(const std::vector<std::string>& spanWords, float minSimilarity) {
  // A single word is checked against the wide list and flagged if found, with the minimum left as
  // it was.
  if (spanWords.size() == 1) return {isStopword(spanWords.front()), minSimilarity};
  // One listed word is enough to raise the bar, and further ones do not raise it again. A longer
  // span is never flagged as a stopword, and an empty list keeps the given minimum.
  for (const auto& word : spanWords)
    if (isMultiWordStopword(word))
      return {false, std::max(minSimilarity, ContextBiasingConstants::stopwordSpanSimilarity)};
  return {false, minSimilarity};
}

}  // namespace rivulet::VocabularyForms
