// A Whisper tokenizer for decoding tests with the standard special-token ids: text id k reads
// " w<k>" unless a test names its piece, special tokens read "<|...|>", timestamps
// "<|t.tt|>". Words start at a piece with a leading space, a punctuation piece or a special
// token. Immutable after setup.
#pragma once

#include <map>
#include <string>

#include "Susurra/tokenizer/WhisperTokenizer.hpp"

namespace susurra::test {

class FakeWhisperTokenizer : public WhisperTokenizer {
 public:
  FakeWhisperTokenizer();

  // Language tokens: en 50259, zh 50260, de 50261, fr 50265, and "xx" (unsupported) 50300.
  static constexpr std::int64_t kEnglish = 50259;
  static constexpr std::int64_t kGerman = 50261;
  static constexpr std::int64_t kFrench = 50265;
  static constexpr std::int64_t kUnsupported = 50300;

  // Gives text id `id` the piece `piece`.
  void setPiece(std::int64_t id, std::string piece) { pieces_[id] = std::move(piece); }

  std::vector<std::int64_t> encode(const std::string& text) const override;
  std::string decode(const std::vector<std::int64_t>& tokens) const override;
  std::optional<std::int64_t> convertTokenToId(const std::string& token) const override;
  std::optional<std::string> convertIdToToken(std::int64_t id) const override;
  const SpecialTokens& specialTokens() const override { return special_; }
  const std::set<std::int64_t>& allLanguageTokens() const override { return languages_; }
  WordTokens splitToWordTokens(const std::vector<std::int64_t>& tokenIds) const override;

 private:
  std::string piece(std::int64_t id) const;

  SpecialTokens special_;
  std::set<std::int64_t> languages_;
  std::map<std::int64_t, std::string> pieces_;
  std::map<std::string, std::int64_t> named_;
};

}  // namespace susurra::test
