// The speech package's typed front to the text-normalization library.
//
// Converts strings to the library's C strings and back, releases every returned buffer and
// falls back to the input when the library gives no result. All state lives in the library,
// so every member may be called from any thread at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rivulet {

class TextNormalizer {
 public:
  // The one process-wide instance, created on first use.
  static TextNormalizer& shared();

  bool isNativeAvailable() const { return true; }
  bool isTnAvailable() const { return true; }

  // Spoken to written, the whole text as one expression.
  std::string normalize(const std::string& text) const;
  // Spoken to written, sentence by sentence spans (16 tokens, or `maxSpanTokens`).
  std::string normalizeSentence(const std::string& text) const;
  std::string normalizeSentence(const std::string& text, std::uint32_t maxSpanTokens) const;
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
  TextNormalizer() = default;
};

}  // namespace rivulet
