// The id-to-piece table of a streaming model folder ("vocab.json", "tokenizer.json"): a
// JSON object whose keys are decimal token ids and whose values are the pieces, U+2581
// marking a word's start. It only decodes ids to text.
//
// Immutable after construction; safe to share between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace rivulet {

class Tokenizer {
 public:
  // Reads the table. Throws StreamingAsrError: unreadableFile, or invalidVocabulary when
  // the file is not JSON or not an object of string values (no partial table is kept).
  // Keys that are not decimal integers within 64 bits are kept out of the id table.
  explicit Tokenizer(const std::filesystem::path& vocabPath);
  // A table from pieces already in memory.
  explicit Tokenizer(std::unordered_map<std::int64_t, std::string> idToToken);

  // The pieces of the known ids joined in order, each U+2581 made a space, spaces and tabs
  // trimmed at both ends (line breaks stay). Unknown ids are skipped.
  std::string decode(std::span<const std::int64_t> ids) const;
  std::optional<std::string> piece(std::int64_t id) const;
  std::optional<std::string> rawToken(std::int64_t id) const { return piece(id); }
  const std::unordered_map<std::int64_t, std::string>& vocabulary() const { return idToToken_; }
  // Entries of the file as read, whether or not their key is an id.
  std::size_t entryCount() const { return entryCount_; }

  // A key as a signed decimal integer: optional sign, then only ASCII digits, in range.
  static std::optional<std::int64_t> parseId(std::string_view key);

 private:
  std::unordered_map<std::int64_t, std::string> idToToken_;
  std::size_t entryCount_ = 0;
};

}  // namespace rivulet
