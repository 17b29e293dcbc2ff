// The complete tokenizer as callers see it: text to token texts and ids, ids back to text,
// and the token/id conversions. Implementations are immutable after construction and
// thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Tallow/tokenizers/TokenVocabulary.hpp"

namespace tallow {

class Tokenizer : public TokenVocabulary {
 public:
  virtual std::vector<std::string> tokenize(const std::string& text) const = 0;
  virtual std::vector<int> encode(const std::string& text, bool addSpecialTokens) const = 0;
  std::vector<int> encode(const std::string& text) const { return encode(text, true); }
  std::vector<int> operator()(const std::string& text, bool addSpecialTokens = true) const {
    return encode(text, addSpecialTokens);
  }
  virtual std::string decode(const std::vector<int>& tokens, bool skipSpecialTokens) const = 0;
  std::string decode(const std::vector<int>& tokens) const { return decode(tokens, false); }
};

}  // namespace tallow
