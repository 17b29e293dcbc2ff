// What the tokenizer and its tokenizing model both answer: token text to id and back, and
// the beginning, end and unknown tokens. Implementations are immutable after construction
// and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tallow {

class TokenVocabulary {
 public:
  virtual ~TokenVocabulary() = default;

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
