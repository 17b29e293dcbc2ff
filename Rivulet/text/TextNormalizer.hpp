// The speech package's typed front to the text-normalization library.
//
// Converts strings to the library's C strings and back, releases every returned buffer and
// falls back to the input when the library gives no result. Before a sentence goes to the
// spoken-to-written pipeline, nine spoken-punctuation words that are used as ordinary words
// ("the period of growth", "a dash for the door") are hidden behind placeholders and put
// back afterwards, so that the library's punctuation parser leaves them alone; a
// part-of-speech tagger tells the two uses apart.
//
// The only state is the tagger, fixed at construction; all other state lives in the library.
// Every member may be called from any thread at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Rivulet/asr/result/ASRResult.hpp"
#include "Rivulet/text/LexicalClassTagger.hpp"

namespace rivulet {

class TextNormalizer {
 public:
  // The one process-wide instance, created on first use, with the link-grammar tagger.
  static TextNormalizer& shared();

  // An instance that asks `tagger` which words to hide.
  explicit TextNormalizer(std::shared_ptr<const LexicalClassTagger> tagger);

  bool isNativeAvailable() const { return true; }
  bool isTnAvailable() const { return true; }

  // Spoken to written, the whole text as one expression.
  std::string normalize(const std::string& text) const;
  // Spoken to written, sentence by spans (16 tokens, or `maxSpanTokens`), with masking.
  std::string normalizeSentence(const std::string& text) const;
  std::string normalizeSentence(const std::string& text, std::uint32_t maxSpanTokens) const;
  // The result with its text normalized as a sentence. An unchanged text returns the result
  // as it is; a changed one keeps every other field but the performance metrics, which
  // described the text before.
  ASRResult normalize(const ASRResult& result) const;
  // Written to spoken.
  std::string tnNormalize(const std::string& text) const;
  std::string tnNormalizeSentence(const std::string& text) const;

  // The process-wide replacement rules.
  void addRule(const std::string& spoken, const std::string& written) const;
  bool removeRule(const std::string& spoken) const;
  void clearRules() const;
  std::int64_t ruleCount() const;

  std::optional<std::string> version() const;

 private:
  struct Masked;
  Masked maskAmbiguousWords(const std::string& text) const;
  template <typename Call>
  std::string normalizeMasked(const std::string& text, Call call) const;

  std::shared_ptr<const LexicalClassTagger> tagger_;
};

}  // namespace rivulet
