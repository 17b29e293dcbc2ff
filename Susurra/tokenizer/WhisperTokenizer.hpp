// The tokenizer interface of the Whisper package: encoding and decoding, the special and
// language token ids, and word splitting for word timestamps. Implementations are immutable
// after construction and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Susurra/tokenizer/SpecialTokens.hpp"

namespace susurra {

// Words of a token sequence: word i is made of the ids of wordTokens[i].
struct WordTokens {
  std::vector<std::string> words;
  std::vector<std::vector<std::int64_t>> wordTokens;
};

class WhisperTokenizer {
 public:
  virtual ~WhisperTokenizer() = default;

  virtual std::vector<std::int64_t> encode(const std::string& text) const = 0;
  virtual std::string decode(const std::vector<std::int64_t>& tokens) const = 0;
  virtual std::optional<std::int64_t> convertTokenToId(const std::string& token) const = 0;
  virtual std::optional<std::string> convertIdToToken(std::int64_t id) const = 0;
  virtual const SpecialTokens& specialTokens() const = 0;
  virtual const std::set<std::int64_t>& allLanguageTokens() const = 0;
  virtual WordTokens splitToWordTokens(const std::vector<std::int64_t>& tokenIds) const = 0;
};

}  // namespace susurra
