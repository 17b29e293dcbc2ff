// Why the CTC tokenizer could not be loaded. Each kind has a fixed English message;
// immutable, safe to copy across threads.
#pragma once

#include <filesystem>
#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class CtcTokenizerError : public rivulet::Error {
 public:
  enum class Kind {
    tokenizerNotFound,     // "tokenizer.json not found at <folder>"
    initializationFailed,  // "Failed to initialize HuggingFace tokenizer: <reason>"
  };

  static CtcTokenizerError tokenizerNotFound(const std::filesystem::path& folder);
  static CtcTokenizerError initializationFailed(const std::string& reason);

  Kind kind() const noexcept { return kind_; }

 private:
  CtcTokenizerError(Kind kind, const std::string& message) : rivulet::Error(message), kind_(kind) {}
  Kind kind_;
};

}  // namespace rivulet
