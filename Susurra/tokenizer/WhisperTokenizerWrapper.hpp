// The Whisper tokenizer over a loaded support-package tokenizer: resolves the special and
// language token ids at construction and splits token sequences into words. Immutable after
// construction; thread-safe as far as the wrapped tokenizer is.
#pragma once

#include <filesystem>
#include <optional>

#include "Susurra/tokenizer/WhisperTokenizer.hpp"
#include "Tallow/tokenizers/TokenizerWrapper.hpp"

namespace susurra {

class WhisperTokenizerWrapper : public WhisperTokenizer {
 public:
  // Never fails: a special token missing from the vocabulary takes its fallback id, a missing
  // language token is left out.
  explicit WhisperTokenizerWrapper(tallow::TokenizerWrapper tokenizer,
                                   std::optional<std::filesystem::path> at = std::nullopt);

  // Forwarded to the wrapped tokenizer; decoding keeps special and timestamp tokens. Ids
  // outside the wrapped tokenizer's id range are in no vocabulary and are left out.
  std::vector<std::int64_t> encode(const std::string& text) const override;
  std::string decode(const std::vector<std::int64_t>& tokens) const override;
  std::optional<std::int64_t> convertTokenToId(const std::string& token) const override;
  std::optional<std::string> convertIdToToken(std::int64_t id) const override;

  const SpecialTokens& specialTokens() const override { return specialTokens_; }
  const std::set<std::int64_t>& allLanguageTokens() const override { return allLanguageTokens_; }

  // On unicode boundaries for languages written without spaces, else on spaces.
  WordTokens splitToWordTokens(const std::vector<std::int64_t>& tokenIds) const override;

  const std::optional<std::filesystem::path>& tokenizerFolder() const { return tokenizerFolder_; }

 private:
  WordTokens splitTokensOnUnicode(const std::vector<std::int64_t>& tokens) const;
  WordTokens splitTokensOnSpaces(const std::vector<std::int64_t>& tokens) const;

  tallow::TokenizerWrapper tokenizer_;
  std::optional<std::filesystem::path> tokenizerFolder_;
  SpecialTokens specialTokens_;
  std::set<std::int64_t> allLanguageTokens_;
};

}  // namespace susurra
