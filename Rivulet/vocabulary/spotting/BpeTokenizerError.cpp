/*
 * Each factory joins fixed wording with the detail it is given and pairs it with the matching
 * kind; the constructor is private, so callers cannot mix the two.
 */
#include "Rivulet/vocabulary/spotting/BpeTokenizerError.hpp"

namespace rivulet {

BpeTokenizerError BpeTokenizerError::fileNotFound(const std::filesystem::path& file) {
  return {Kind::fileNotFound, "tokenizer.json not found at " + file.string()};
}

BpeTokenizerError BpeTokenizerError::unreadable(const std::filesystem::path& file,
                                                const std::string& reason) {
  return {Kind::unreadable, "Cannot read " + file.string() + ": " + reason};
}

// Used both for text that does not parse and for a root that is not an object.
BpeTokenizerError BpeTokenizerError::invalidJSON(const std::string& text) {
  return {Kind::invalidJSON, "Invalid JSON: " + text};
}

// Also reported when the field exists but has the wrong type.
BpeTokenizerError BpeTokenizerError::missingField(const std::string& field) {
  return {Kind::missingField, "Missing required field: " + field};
}

BpeTokenizerError BpeTokenizerError::unsupportedTokenizerType(const std::string& type) {
  return {Kind::unsupportedTokenizerType,
          "Unsupported tokenizer type: " + type + ". Only 'BPE' is supported."};
}

}  // namespace rivulet
