// Why a CTC model's "tokenizer.json" could not be loaded. Each kind has a fixed English
// message; immutable, safe to copy across threads.
#pragma once

#include <filesystem>
#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class BpeTokenizerError : public rivulet::Error {
 public:
  enum class Kind {
    fileNotFound,              // "tokenizer.json not found at <file>"
    unreadable,                // "Cannot read <file>: <reason>"
    invalidJSON,               // "Invalid JSON: <text>"
    missingField,              // "Missing required field: <field>"
    unsupportedTokenizerType,  // "Unsupported tokenizer type: <type>. Only 'BPE' is supported."
  };

  static BpeTokenizerError fileNotFound(const std::filesystem::path& file);
  static BpeTokenizerError unreadable(const std::filesystem::path& file, const std::string& reason);
  static BpeTokenizerError invalidJSON(const std::string& text);
  static BpeTokenizerError missingField(const std::string& field);
  static BpeTokenizerError unsupportedTokenizerType(const std::string& type);

  Kind kind() const noexcept { return kind_; }

 private:
  BpeTokenizerError(Kind kind, const std::string& message) : rivulet::Error(message), kind_(kind) {}
  Kind kind_;
};

}  // namespace rivulet
