// Why the vocabulary refused an edit; `what()` is the message the Vocabulary page shows.
#pragma once

#include <cstdint>
#include <string>

#include "Quedra/core/Error.hpp"

namespace quedra {

class VocabularyEditError : public Error {
 public:
  enum class Kind {
    conflictingSource,   // another entry's source matches, ignoring case (`existing()`)
    sourceTooLong,       // over `limit()` characters
    replacementTooLong,  // over `limit()` characters
    tooManyEntries,      // the list already holds `limit()` entries
    blankSource,
    blankReplacement,
    unknownEntry,
  };

  static VocabularyEditError conflictingSource(std::string existing);
  static VocabularyEditError sourceTooLong(std::int64_t limit);
  static VocabularyEditError replacementTooLong(std::int64_t limit);
  static VocabularyEditError tooManyEntries(std::int64_t limit);
  static VocabularyEditError blankSource();
  static VocabularyEditError blankReplacement();
  static VocabularyEditError unknownEntry();

  Kind kind() const { return kind_; }
  // The stored source of the conflicting entry; empty for other kinds.
  const std::string& existing() const { return existing_; }
  // The limit that was exceeded; 0 for other kinds.
  std::int64_t limit() const { return limit_; }

  friend bool operator==(const VocabularyEditError& a, const VocabularyEditError& b) {
    return a.kind_ == b.kind_ && a.existing_ == b.existing_ && a.limit_ == b.limit_;
  }

 private:
  VocabularyEditError(Kind kind, const std::string& message, std::string existing = {},
                      std::int64_t limit = 0)
      : Error(message), kind_(kind), existing_(std::move(existing)), limit_(limit) {}

  Kind kind_;
  std::string existing_;
  std::int64_t limit_;
};

}  // namespace quedra
