// Token ids of the multilingual streaming model to text: the language-tag tokens ("<fr>")
// never reach the text, and the first one names the detected language. Immutable after
// construction; safe to share between threads and recognizers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "Rivulet/asr/streaming/Tokenizer.hpp"

namespace rivulet {

struct NemotronMultilingualDecoded {
  std::string text;
  std::optional<std::string> detectedLanguage;  // the code without angle brackets
};

class NemotronMultilingualTokenizer {
 public:
  // Throws what Tokenizer(vocabPath) throws.
  NemotronMultilingualTokenizer(const std::filesystem::path& vocabPath,
                                std::set<std::int64_t> langTagTokenIds);
  NemotronMultilingualTokenizer(std::shared_ptr<const Tokenizer> base,
                                std::set<std::int64_t> langTagTokenIds);

  // The pieces of the non-tag ids joined, U+2581 made a space, horizontal space trimmed at
  // both ends and runs of spaces collapsed; the first tag with a piece is the language.
  NemotronMultilingualDecoded decode(std::span<const std::int64_t> ids) const;
  std::optional<std::string> rawToken(std::int64_t id) const { return base_->piece(id); }
  // An id of `langTagTokenIds` whose piece is "<" + code + ">" (case kept).
  std::optional<std::int64_t> langTagTokenId(const std::string& code) const;
  const std::set<std::int64_t>& langTagTokenIds() const { return langTagTokenIds_; }
  const Tokenizer& base() const { return *base_; }

  // "<xx>" -> "xx"; anything else unchanged.
  static std::string stripAngleBrackets(const std::string& text);

 private:
  std::shared_ptr<const Tokenizer> base_;
  std::set<std::int64_t> langTagTokenIds_;
};

}  // namespace rivulet
