/*
 * Builds each vocabulary error through a named factory that pairs a kind with its message and
 * keeps the path, so callers can branch on the kind without reading the text.
 */
#include "Rivulet/vocabulary/VocabularyError.hpp"

namespace rivulet {

// Private, so the factories are the only way to choose a kind and message, and the two cannot
// drift apart. `file` is taken by value and moved into place, which leaves the caller's path
// untouched.
VocabularyError::VocabularyError(Kind kind, const std::string& message, std::filesystem::path file)
    : rivulet::Error(message), kind_(kind), file_(std::move(file)) {}

VocabularyError VocabularyError::fileUnreadable(const std::filesystem::path& file,
                                                const std::string& reason) {
  return VocabularyError(Kind::fileUnreadable, "Cannot read vocabulary file " + file.string() + ": " + reason,
                         file);
}

VocabularyError VocabularyError::malformedFile(const std::filesystem::path& file, const std::string& reason) {
  return VocabularyError(Kind::malformedFile, "Vocabulary file " + file.string() + " is malformed: " + reason,
                         file);
}

VocabularyError VocabularyError::notUtf8(const std::filesystem::path& file) {
  return VocabularyError(Kind::notUtf8, "Vocabulary file " + file.string() + " is not UTF-8 text", file);
}

VocabularyError VocabularyError::languageModelUnreadable(const std::filesystem::path& file) {
  return VocabularyError(Kind::languageModelUnreadable, "Cannot open ARPA file: " + file.string(), file);
}

// The only factory that takes a position; the line number appears in the message alone and is not
// stored.
VocabularyError VocabularyError::languageModelMalformed(const std::filesystem::path& file, std::size_t line,
                                                        const std::string& reason) {
  return VocabularyError(
      Kind::languageModelMalformed,
      "ARPA file " + file.string() + " is malformed at line " + std::to_string(line) + ": " + reason, file);
}

}  // namespace rivulet
