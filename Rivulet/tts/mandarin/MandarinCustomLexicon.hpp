// The user's Mandarin pronunciations: words with digit-form pinyin ("chong2 qing4") or raw
// bopomofo after "@" ("@ㄏㄚ1"). Every token is checked when the lexicon is built, so a
// lexicon that exists always encodes. Immutable value; thread-safe.
//
// File: UTF-8 lines; blank lines and lines starting with "#" (after trimming) are skipped;
// a word, white space, then one or more tokens. A word may appear on one line only.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Rivulet/tts/mandarin/MandarinSyllable.hpp"

namespace rivulet {

class MandarinCustomLexicon {
 public:
  struct Bopomofo {
    std::string text;
    friend bool operator==(const Bopomofo&, const Bopomofo&) = default;
  };
  using Token = std::variant<MandarinSyllable, Bopomofo>;
  using Entries = std::map<std::string, std::vector<Token>, std::less<>>;

  MandarinCustomLexicon() = default;
  // Unchecked.
  explicit MandarinCustomLexicon(Entries entries);
  // Validates every token. Throws MandarinInputError.
  static MandarinCustomLexicon fromTexts(
      const std::map<std::string, std::vector<std::string>, std::less<>>& entries);
  // Throws MandarinInputError: a line without tokens, a word twice, a bad
  // token; all line errors are found before any token is checked.
  static MandarinCustomLexicon parse(std::string_view text);
  // Throws the read error or MandarinInputError for text that is not UTF-8.
  static MandarinCustomLexicon load(const std::filesystem::path& file);

  // This lexicon's words with `other`'s added; `other` wins for a word in both.
  MandarinCustomLexicon merged(const MandarinCustomLexicon& other) const;
  // The longest word starting at `start`: its length in characters and its tokens.
  std::optional<std::pair<int, const std::vector<Token>*>> longestMatch(const std::vector<std::string>& chars,
                                                                        std::size_t start) const;

  const Entries& entries() const { return entries_; }
  int maxKeyCharCount() const { return maxKeyCharCount_; }
  std::size_t count() const { return entries_.size(); }
  bool isEmpty() const { return entries_.empty(); }
  friend bool operator==(const MandarinCustomLexicon&, const MandarinCustomLexicon&) = default;

 private:
  Entries entries_;
  int maxKeyCharCount_ = 0;
};

}  // namespace rivulet
