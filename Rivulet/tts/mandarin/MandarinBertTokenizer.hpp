// The polyphone model's character-level tokenizer: every character is one token of
// "vocab.txt" (id = line number), framed by [CLS] and [SEP] and padded to a fixed length.
// Immutable; thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace rivulet {

class MandarinBertTokenizer {
 public:
  static constexpr int defaultMaxLength = 512;

  struct Encoded {
    std::vector<std::int32_t> inputIds;
    std::vector<std::int32_t> attentionMask;
    std::vector<std::int32_t> tokenTypeIds;
    std::vector<std::int64_t> tokenPositionForChar;  // i + 1 for the i-th kept character
    friend bool operator==(const Encoded&, const Encoded&) = default;
  };

  // Throws the read error or MandarinAssetError(missingSpecialToken, emptyVocab).
  static MandarinBertTokenizer load(const std::filesystem::path& vocabFile);
  explicit MandarinBertTokenizer(std::map<std::string, std::int32_t, std::less<>> vocab);

  // Keeps the first maxLength - 2 characters; maxLength is at least 2.
  Encoded encode(const std::vector<std::string>& chars, int maxLength) const;

  std::int32_t clsId() const { return clsId_; }
  std::int32_t sepId() const { return sepId_; }
  std::int32_t padId() const { return padId_; }
  std::int32_t unkId() const { return unkId_; }

 private:
  std::map<std::string, std::int32_t, std::less<>> vocab_;
  std::int32_t clsId_ = 0, sepId_ = 0, padId_ = 0, unkId_ = 0;
};

}  // namespace rivulet
