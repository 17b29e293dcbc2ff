// The Unigram model: splits a piece into vocabulary pieces whose summed scores are highest,
// found by a Viterbi search over a lattice of the pieces the vocabulary trie yields at each
// character. Immutable after construction; thread-safe (each call builds its own lattice).
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Tallow/config/Config.hpp"
#include "Tallow/tokenizers/TokenizingModel.hpp"
#include "Tallow/tokenizers/Trie.hpp"

namespace tallow {

class UnigramTokenizer : public TokenizingModel {
 public:
  struct SentencePieceToken {
    std::string token;
    float score;
  };

  // Reads "model" → "vocab" ([text, score] entries) and "model" → "unk_id". Throws
  // TokenizerError::missingVocab / ::malformedVocab. `addedTokens` is not used.
  UnigramTokenizer(const Config& tokenizerConfig, const Config& tokenizerData,
                   const AddedTokenIds& addedTokens);

  std::vector<std::string> tokenize(const std::string& text) const override;
  std::optional<int> convertTokenToId(const std::string& token) const override;
  std::optional<std::string> convertIdToToken(int id) const override;
  std::optional<std::string> bosToken() const override { return std::string(" "); }
  std::optional<int> bosTokenId() const override { return bosTokenId_; }
  std::optional<std::string> eosToken() const override { return eosToken_; }
  std::optional<int> eosTokenId() const override { return eosTokenId_; }
  std::optional<std::string> unknownToken() const override { return unknownPiece_.token; }
  std::optional<int> unknownTokenId() const override { return unknownTokenId_; }
  bool fuseUnknownTokens() const override { return true; }
  float unknownTokenScore() const { return unknownPiece_.score; }
  float minScore() const { return minScore_; }

 private:
  std::vector<SentencePieceToken> vocab_;
  SentencePieceToken unknownPiece_;
  std::optional<int> unknownTokenId_;
  float minScore_ = 999;
  std::unordered_map<std::string, int> tokensToIds_;
  std::optional<int> bosTokenId_;
  std::optional<std::string> eosToken_;
  std::optional<int> eosTokenId_;
  Trie trie_;
};

class T5Tokenizer : public UnigramTokenizer {
 public:
  using UnigramTokenizer::UnigramTokenizer;
};

}  // namespace tallow
