// The WordPiece model of BERT-family tokenizers: spaces around Chinese characters, a basic
// word splitter (white space and punctuation, optional lower-casing and accent folding) and
// greedy longest-match-first word pieces with a "##" continuation prefix. Immutable after
// construction; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Tallow/config/Config.hpp"
#include "Tallow/tokenizers/TokenizingModel.hpp"

namespace tallow {

class BasicTokenizer {
 public:
  explicit BasicTokenizer(bool doLowerCase) : doLowerCase_(doLowerCase) {}
  std::vector<std::string> tokenize(const std::string& text) const;

 private:
  bool doLowerCase_;
};

class WordpieceTokenizer {
 public:
  static constexpr std::size_t kMaxInputCharsPerWord = 100;
  explicit WordpieceTokenizer(const std::unordered_map<std::string, int>* vocab) : vocab_(vocab) {}
  std::vector<std::string> tokenize(const std::string& word) const;

 private:
  const std::unordered_map<std::string, int>* vocab_;
};

class BertTokenizer : public TokenizingModel {
 public:
  // Reads "model" → "vocab" (an object of text → id); throws TokenizerError::missingVocab.
  BertTokenizer(const Config& tokenizerConfig, const Config& tokenizerData, const AddedTokenIds& addedTokens);
  BertTokenizer(const BertTokenizer&) = delete;
  BertTokenizer& operator=(const BertTokenizer&) = delete;

  std::vector<std::string> tokenize(const std::string& text) const override;
  std::string tokenizeChineseCharsIfNeed(const std::string& text) const;
  std::optional<int> convertTokenToId(const std::string& token) const override;
  std::optional<std::string> convertIdToToken(int id) const override;
  std::optional<std::string> bosToken() const override { return bosToken_; }
  std::optional<int> bosTokenId() const override { return bosTokenId_; }
  std::optional<std::string> eosToken() const override { return eosToken_; }
  std::optional<int> eosTokenId() const override { return eosTokenId_; }
  std::optional<std::string> unknownToken() const override { return std::string("[UNK]"); }
  std::optional<int> unknownTokenId() const override;
  bool fuseUnknownTokens() const override { return fuseUnknownTokens_; }

 private:
  bool tokenizeChineseChars_;
  std::unordered_map<std::string, int> vocab_;
  std::unordered_map<int, std::string> idsToTokens_;
  std::optional<std::string> bosToken_;
  std::optional<int> bosTokenId_;
  std::optional<std::string> eosToken_;
  std::optional<int> eosTokenId_;
  bool fuseUnknownTokens_;
  BasicTokenizer basicTokenizer_;
  WordpieceTokenizer wordpieceTokenizer_;
};

}  // namespace tallow
