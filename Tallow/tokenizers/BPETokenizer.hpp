// The byte-pair-encoding model: splits a piece into characters, merges adjacent symbols in
// the order of a ranked merge list, and falls back to one "<0xHH>" token per UTF-8 byte for
// pieces that are not known tokens. Immutable after construction; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Tallow/config/Config.hpp"
#include "Tallow/tokenizers/TokenizingModel.hpp"

namespace tallow {

class BPETokenizer : public TokenizingModel {
 public:
  // Reads "model" → "merges" and "model" → "vocab" of the tokenizer data, and "unk_token",
  // "eos_token", "bos_token" and "fuse_unk" of the tokenizer configuration. `addedTokens`
  // are merged over the vocabulary (their ids win). Throws TokenizerError::missingVocab
  // when "vocab" is not an object, and TallowError "BPETokenizer requires merges" when
  // "merges" is not an array.
  BPETokenizer(const Config& tokenizerConfig, const Config& tokenizerData, const AddedTokenIds& addedTokens);

  std::vector<std::string> tokenize(const std::string& text) const override;
  // The merged symbols of one piece joined with single spaces.
  std::string bpe(const std::string& token) const;
  // One "<0xHH>" token per UTF-8 byte of the text.
  static std::vector<std::string> hexaEncode(const std::string& text);
  // The merge list as symbol lists: strings split at every space (empty pieces kept),
  // arrays by their string elements; other elements skipped. Nothing for a non-array.
  static std::optional<std::vector<std::vector<std::string>>> mergesFromConfig(const Config& merges);
  // The rank of the merge rule (a, b), or nothing.
  std::optional<int> rank(const std::string& a, const std::string& b) const;

  std::optional<int> convertTokenToId(const std::string& token) const override;
  std::optional<std::string> convertIdToToken(int id) const override;
  std::optional<std::string> bosToken() const override { return bosToken_; }
  std::optional<int> bosTokenId() const override { return bosTokenId_; }
  std::optional<std::string> eosToken() const override { return eosToken_; }
  std::optional<int> eosTokenId() const override { return eosTokenId_; }
  std::optional<std::string> unknownToken() const override { return unknownToken_; }
  std::optional<int> unknownTokenId() const override { return unknownTokenId_; }
  bool fuseUnknownTokens() const override { return fuseUnknownTokens_; }

 private:
  struct Rule {
    int rank;
    std::int32_t merged;  // symbol id of a + b
  };
  std::int32_t intern(const std::string& symbol);
  std::optional<int> lookUp(const std::string& token) const;
  std::vector<std::int32_t> mergedSymbols(const std::string& token,
                                          std::vector<std::string>& unknownTexts) const;

  // Every symbol of a merge rule, and every merge result, has an id; a rule is keyed by the
  // ids of its two symbols.
  std::unordered_map<std::string, std::int32_t> symbolIds_;
  std::vector<std::string> symbols_;
  // Open-addressing table of rules keyed by pairKey (empty slots hold kEmptyKey); its
  // capacity is a power of two at least twice the rule count.
  struct Slot {
    std::uint64_t key;
    Rule rule;
  };
  static constexpr std::uint64_t kEmptyKey = ~std::uint64_t{0};
  void buildRuleTable(const std::unordered_map<std::uint64_t, Rule>& rules);
  const Rule* findRule(std::uint64_t key) const;
  std::vector<Slot> ruleSlots_;
  int ruleShift_ = 64;
  // Fast paths: the symbol id of each one- or two-byte character (−1 when none), and the
  // token id each symbol is emitted as (−1 when it needs the general path).
  std::vector<std::int32_t> shortCharacterSymbols_;
  std::vector<int> symbolTokenIds_;
  std::unordered_map<std::string, int> tokensToIds_;
  std::unordered_map<int, std::string> idsToTokens_;
  std::optional<std::string> bosToken_;
  std::optional<int> bosTokenId_;
  std::optional<std::string> eosToken_;
  std::optional<int> eosTokenId_;
  std::optional<std::string> unknownToken_;
  std::optional<int> unknownTokenId_;
  bool fuseUnknownTokens_ = false;
};

}  // namespace tallow
