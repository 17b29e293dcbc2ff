// The tokenizing model: turns one pre-tokenized piece of text into token texts and maps
// token texts to ids and back. Implementations are immutable after construction and
// thread-safe.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tallow {

// Added-token text → id, as the pre-trained tokenizer hands it to a model's constructor.
using AddedTokenIds = std::unordered_map<std::string, int>;

class TokenizingModel {
 public:
  virtual ~TokenizingModel() = default;

  virtual std::vector<std::string> tokenize(const std::string& text) const = 0;
  std::vector<std::string> operator()(const std::string& text) const { return tokenize(text); }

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
  virtual bool fuseUnknownTokens() const = 0;
};

}  // namespace tallow
