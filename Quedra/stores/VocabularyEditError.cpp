/*
 * Builds the refusals of a vocabulary edit, pairing a kind with its user-facing message and, where
 * there is one, the conflicting source or the limit. Equality compares these values but not the
 * message.
 */
#include "Quedra/stores/VocabularyEditError.hpp"

namespace quedra {

VocabularyEditError VocabularyEditError::conflictingSource(std::string existing) {
  // The message copies `existing` before the return statement moves it into the error.
  const auto message = "\"" + existing + "\" already covers that phrase; matching ignores capitalization.";
  return VocabularyEditError(Kind::conflictingSource, message, std::move(existing));
}

VocabularyEditError VocabularyEditError::sourceTooLong(std::int64_t limit) {
  // The empty braces fill `existing`, which comes before the limit in the constructor.
  return VocabularyEditError(Kind::sourceTooLong,
                             "Use a shorter phrase (up to " + std::to_string(limit) + " characters).", {},
                             limit);
}

VocabularyEditError VocabularyEditError::replacementTooLong(std::int64_t limit) {
  return VocabularyEditError(Kind::replacementTooLong,
                             "Use a shorter replacement (up to " + std::to_string(limit) + " characters).",
                             {}, limit);
}

// The message leaves the number out, but limit() still carries it.
VocabularyEditError VocabularyEditError::tooManyEntries(std::int64_t limit) {
  return VocabularyEditError(Kind::tooManyEntries, "The Vocabulary is full; delete an entry first.", {},
                             limit);
}

// The constructor's defaults leave existing() empty and limit() 0 here and in the two below.
VocabularyEditError VocabularyEditError::blankSource() {
  return VocabularyEditError(Kind::blankSource, "Enter the phrase to recognize.");
}

VocabularyEditError VocabularyEditError::blankReplacement() {
  return VocabularyEditError(Kind::blankReplacement, "Enter the replacement text.");
}

VocabularyEditError VocabularyEditError::unknownEntry() {
  return VocabularyEditError(Kind::unknownEntry, "That entry no longer exists.");
}

}  // namespace quedra
