/*
 * Pairs each error kind with its message; the constructor is private, so new errors are built
 * through these two factories.
 */
#include "Rivulet/vocabulary/spotting/CtcTokenizerError.hpp"

namespace rivulet {

CtcTokenizerError CtcTokenizerError::tokenizerNotFound(const std::filesystem::path& folder) {
  return {Kind::tokenizerNotFound, "tokenizer.json not found at " + folder.string()};
}

CtcTokenizerError CtcTokenizerError::initializationFailed(const std::string& reason) {
  return {Kind::initializationFailed, "Failed to initialize HuggingFace tokenizer: " + reason};
}

}  // namespace rivulet
