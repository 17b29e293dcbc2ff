// The errors of the streaming recognizers' own files and factory: a kind and an English
// message naming the file or engine. Immutable; safe to copy across threads.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class StreamingAsrError : public Error {
 public:
  enum class Kind {
    unreadableFile,     // "Cannot read <file>"
    invalidVocabulary,  // "Invalid vocabulary <file>: <reason>"
    invalidMetadata,    // "Invalid metadata <file>: <reason>"
    notBuiltYet,        // "<engine> is not built yet"
  };

  static StreamingAsrError unreadableFile(const std::string& file);
  static StreamingAsrError invalidVocabulary(const std::string& file, const std::string& reason);
  static StreamingAsrError invalidMetadata(const std::string& file, const std::string& reason);
  static StreamingAsrError notBuiltYet(const std::string& engine);

  Kind kind() const noexcept { return kind_; }

 private:
  StreamingAsrError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
  Kind kind_;
};

}  // namespace rivulet
