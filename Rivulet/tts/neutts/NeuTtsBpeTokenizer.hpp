// The byte-level BPE tokenizer of the NeuTTS language model, built from a "tokenizer.json"
// in the common hub layout. A split pattern cuts the text into pieces, the UTF-8 bytes of
// each piece become printable one-character symbols, ranked merges join neighbouring
// symbols and the joined symbols are looked up in the vocabulary. Nothing else is read from
// the file, and no special token is ever added: the prompt builder places them by name.
//
// Immutable once built; encode and tokenId may run on any number of threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rivulet {

namespace neutts_detail {
class NeuTtsSplitPattern;
}

class NeuTtsBpeTokenizer {
 public:
  // The pattern used when the file names none (pre-tokenizer of another type, or a
  // "Split" whose pattern is a plain string).
  static const std::string_view kDefaultSplitPattern;

  // Reads the file whole. Throws platform::PosixError when it is missing or unreadable;
  // NeuTtsError(malformedTokenizerJson) when it is not JSON ("not JSON: ..."), its root is no
  // object ("root is not an object"), "model.vocab" or "model.merges" is missing or of
  // another kind; NeuTtsError(invalidSplitPattern) when the pattern does not compile.
  // Vocabulary entries whose value is not an integer are skipped; a merge is a string
  // "left right" or an array of two strings, anything else is skipped but keeps its rank
  // position, and a key listed twice takes its later rank. "added_tokens" objects with a
  // string "content" and an integer "id" are kept, others skipped.
  explicit NeuTtsBpeTokenizer(const std::filesystem::path& tokenizerJson);
  ~NeuTtsBpeTokenizer();
  NeuTtsBpeTokenizer(const NeuTtsBpeTokenizer&) = delete;
  NeuTtsBpeTokenizer& operator=(const NeuTtsBpeTokenizer&) = delete;

  // The ids of the text's pieces after merging, looked up in the vocabulary only; a symbol
  // the vocabulary lacks is dropped. Special-token text is encoded as ordinary text.
  std::vector<std::int64_t> encode(std::string_view text) const;
  // The id of one token by its exact text: added tokens first, then the vocabulary.
  std::optional<std::int64_t> tokenId(std::string_view text) const;

  // The byte-level alphabet: bytes 33-126, 161-172 and 174-255 stand for the code point of
  // the same value, the other 68 bytes in increasing order for U+0100 to U+0143.
  static const std::array<std::string, 256>& byteChars();
  // Merges the lowest-ranked neighbouring pair (the leftmost among equals), one occurrence
  // per pass, until no pair has a rank.
  std::vector<std::string> bpe(std::vector<std::string> symbols) const;

 private:
  std::unordered_map<std::string, std::int64_t> vocab_;
  std::unordered_map<std::string, std::int64_t> addedTokens_;
  std::unordered_map<std::string, std::int64_t> mergeRank_;
  std::unique_ptr<const neutts_detail::NeuTtsSplitPattern> splitPattern_;
};

}  // namespace rivulet
