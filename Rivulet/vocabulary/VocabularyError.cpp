#include "Rivulet/vocabulary/VocabularyError.hpp"

namespace rivulet {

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

}  // namespace rivulet
