// The complete tokenizer as callers see it: text to token texts and ids, ids back to text,
// and the token/id conversions. Implementations are immutable after construction and
// thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tallow {

class Tokenizer {
 public:
  virtual ~Tokenizer() = default;

  virtual std::vector<std::string> tokenize(const std::string& text) const = 0;
  virtual std::vector<int> encode(const std::string& text, bool addSpecialTokens) const = 0;
  std::vector<int> encode(const std::string& text) const { return encode(text, true); }
  std::vector<int> operator()(const std::string& text, bool addSpecialTokens = true) const {
    return encode(text, addSpecialTokens);
  }
  virtual std::string decode(const std::vector<int>& tokens, bool skipSpecialTokens) const = 0;
  std::string decode(const std::vector<int>& tokens) const { return decode(tokens, false); }

  virtual std::optional<int> convertTokenToId(const std::string& token) const = 0;
  virtual std::optional<std::string> convertIdToToken(int id) const = 0;
  std::vector<std::optional<int>> convertTokensToIds(const std::vector<std::string>& tokens) const {
    std::vector<std::optional<int>> out;
    for (const auto& token : tokens) out.push_back(convertTokenToId(token));
    return out;
  }
  std::vector<std::optional<std::string>> convertIdsToTokens(const std::vector<int>& ids) const {
    std::vector<std::optional<std::string>> out;
    for (int id : ids) out.push_back(convertIdToToken(id));
    return out;
  }

  virtual std::optional<std::string> bosToken() const = 0;
  virtual std::optional<int> bosTokenId() const = 0;
  virtual std::optional<std::string> eosToken() const = 0;
  virtual std::optional<int> eosTokenId() const = 0;
  virtual std::optional<std::string> unknownToken() const = 0;
  virtual std::optional<int> unknownTokenId() const = 0;
};

}  // namespace tallow
