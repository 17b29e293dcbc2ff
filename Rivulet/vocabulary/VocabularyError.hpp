// The errors of custom-vocabulary boosting: a closed set of kinds, each with a fixed English
// message naming the file at fault. Immutable; safe to copy across threads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class VocabularyError : public rivulet::Error {
 public:
  enum class Kind {
    fileUnreadable,           // "Cannot read vocabulary file <path>: <reason>"
    malformedFile,            // "Vocabulary file <path> is malformed: <reason>"
    notUtf8,                  // "Vocabulary file <path> is not UTF-8 text"
    languageModelUnreadable,  // "Cannot open ARPA file: <path>"
    languageModelMalformed,   // "ARPA file <path> is malformed at line <n>: <reason>"
  };

  static VocabularyError fileUnreadable(const std::filesystem::path& file, const std::string& reason);
  static VocabularyError malformedFile(const std::filesystem::path& file, const std::string& reason);
  static VocabularyError notUtf8(const std::filesystem::path& file);
  static VocabularyError languageModelUnreadable(const std::filesystem::path& file);
  static VocabularyError languageModelMalformed(const std::filesystem::path& file, std::size_t line,
                                                const std::string& reason);

  Kind kind() const noexcept { return kind_; }
  const std::filesystem::path& file() const noexcept { return file_; }

 private:
  VocabularyError(Kind kind, const std::string& message, std::filesystem::path file);

  Kind kind_;
  std::filesystem::path file_;
};

}  // namespace rivulet
