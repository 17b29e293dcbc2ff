// The tokenizing model: turns one pre-tokenized piece of text into token texts and maps
// token texts to ids and back. Implementations are immutable after construction and
// thread-safe.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Tallow/tokenizers/TokenVocabulary.hpp"

namespace tallow {

// Added-token text → id, as the pre-trained tokenizer hands it to a model's constructor.
using AddedTokenIds = std::unordered_map<std::string, int>;

class TokenizingModel : public TokenVocabulary {
 public:
  virtual std::vector<std::string> tokenize(const std::string& text) const = 0;
  std::vector<std::string> operator()(const std::string& text) const { return tokenize(text); }

  virtual bool fuseUnknownTokens() const = 0;
};

}  // namespace tallow
