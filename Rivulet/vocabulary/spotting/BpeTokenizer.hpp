// The byte-pair tokenizer of the CTC keyword models: vocabulary text into the models' token
// ids. It keeps only what encoding needs from "tokenizer.json" (the piece vocabulary, the
// ranked merges and the added tokens); the whole text is normalized into one symbol string
// and merged by rank, without word splitting, special tokens or byte fallback.
//
// Pieces are looked up by canonical equivalence (keys are stored composed). Immutable once
// loaded; encode may run on any number of threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rivulet {

class BpeTokenizer {
 public:
  // U+2581, which marks the start of a word in the pieces.
  static constexpr std::string_view kWordBoundary = "\u2581";

  // Reads `directory`/tokenizer.json. Throws BpeTokenizerError: fileNotFound, unreadable,
  // invalidJSON (not JSON, or a root that is no object), missingField ("model",
  // "model.type", "model.vocab", "model.merges", checked in this order) or
  // unsupportedTokenizerType. A merge is a string "left right" (split at the first space
  // after any leading spaces) or a pair of strings; one without two non-empty pieces is
  // dropped, and ranks count the merges kept.
  static std::shared_ptr<const BpeTokenizer> load(const std::filesystem::path& directory);
  // The same checks on a parsed document.
  static std::shared_ptr<const BpeTokenizer> fromJson(const nlohmann::json& root);

  // The ids of `text` lower-cased, compatibility-composed, its spaces written as U+2581
  // (another U+2581 in front with `prependWordBoundary`), split into grapheme clusters and
  // merged pair by pair, the lowest-ranked pair first (the leftmost among equals, every
  // non-overlapping occurrence at once). A piece maps to its added-token id, else its
  // vocabulary id, else the id of "<unk>" (added first), else 0. No special tokens are ever
  // added. Never throws.
  std::vector<std::int64_t> encode(std::string_view text, bool prependWordBoundary) const;

 private:
  BpeTokenizer() = default;
  std::int64_t idOf(const std::string& piece) const;
  static std::string pairKey(std::string_view left, std::string_view right);

  std::unordered_map<std::string, std::int64_t> vocab_;
  std::unordered_map<std::string, std::int64_t> addedTokens_;
  // Lowest rank of each (left, right) pair, keyed by pairKey.
  std::unordered_map<std::string, std::size_t> mergeRanks_;
};

}  // namespace rivulet
