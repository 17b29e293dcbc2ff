// A word bigram language model read from the unigram and bigram sections of an ARPA back-off
// file, in natural logarithms. Higher-order sections are read past. A plain value: loading
// builds it, scoring only reads it, so it is thread-compatible.
//
// The file: "\data\", "\1-grams:" with lines "log10prob<TAB>word[<TAB>log10backoff]",
// "\2-grams:" with "log10prob<TAB>first<TAB>second[<TAB>log10backoff]", then "\end\".
// Lines are trimmed first; "ngram " count lines are ignored; a data line whose first field is
// not a number is logged and skipped. A line that is not UTF-8, and a probability or back-off
// that is not finite (nan, inf, 1e999, with which a word would score NaN), are refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace rivulet {

class ARPALanguageModel {
 public:
  struct Entry {
    float logProb = 0;
    float backoff = 0;
  };

  static constexpr float log10ToNat = 2.3025851f;
  // The log-probability of a word the model does not know.
  static constexpr float unkLogProb = -23.026f;

  // Reads the file in 64 KiB chunks. Throws VocabularyError::languageModelUnreadable when it
  // cannot be opened, VocabularyError::languageModelMalformed naming the line that is not
  // UTF-8 or holds a value that is not finite.
  static ARPALanguageModel load(const std::filesystem::path& file);

  // The bigram's log-probability when known; otherwise the previous word's back-off (0 when
  // unknown or absent) plus the word's unigram log-probability, or unkLogProb. Exact,
  // case-sensitive words.
  float score(const std::string& word, const std::optional<std::string>& previous) const;

  std::unordered_map<std::string, Entry> unigrams;
  std::unordered_map<std::string, std::unordered_map<std::string, Entry>> bigrams;
};

}  // namespace rivulet
