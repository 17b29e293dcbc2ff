// Text into the token ids of a CTC keyword model, read from the model folder's
// "tokenizer.json". Immutable; shared read-only between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "Rivulet/vocabulary/CtcTokenEncoder.hpp"
#include "Rivulet/vocabulary/spotting/BpeTokenizer.hpp"

namespace rivulet {

class CtcTokenizer : public CtcTokenEncoder {
 public:
  // From the 110M model's default folder, whichever variant is in use (callers that hold a
  // variant load from its folder instead). Throws what load(folder) throws.
  static std::shared_ptr<const CtcTokenizer> load();
  // Throws CtcTokenizerError: tokenizerNotFound (naming the folder) when it holds no
  // tokenizer.json, initializationFailed carrying the BpeTokenizerError's message otherwise.
  static std::shared_ptr<const CtcTokenizer> load(const std::filesystem::path& folder);

  explicit CtcTokenizer(std::shared_ptr<const BpeTokenizer> bpe) : bpe_(std::move(bpe)) {}

  std::vector<std::int64_t> encode(std::string_view text, bool prependWordBoundary) const override {
    return bpe_->encode(text, prependWordBoundary);
  }
  // With the leading word-boundary mark.
  std::vector<std::int64_t> encode(std::string_view text) const { return encode(text, true); }
  std::vector<std::int64_t> encodeWithoutBoundary(std::string_view text) const { return encode(text, false); }
  // The encoding with the mark, then the one without it when they differ.
  std::vector<std::vector<std::int64_t>> encodeVariants(std::string_view text) const;

 private:
  std::shared_ptr<const BpeTokenizer> bpe_;
};

}  // namespace rivulet
