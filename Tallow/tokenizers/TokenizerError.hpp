// The tokenizers' error: a closed set of kinds, each with its English message. Thrown by
// tokenizer and model construction. Immutable; may be copied between threads.
#pragma once

#include <string>
#include <utility>

#include "Tallow/core/Error.hpp"

namespace tallow {

// Pairs a code that callers can branch on with a message for people. The constructor is private,
// so new errors come from the named factories, each tying one code to its wording; a new kind
// needs both an enumerator and a factory.
class TokenizerError : public Error {
 public:
  enum class Code {
    unsupportedTokenizer,
    tooLong,
    mismatchedConfig,
    missingConfig,
    missingTokenizerClassInConfig,
    missingVocab,
    malformedVocab,
  };

  // tokenizer_model::from passes the name with "Fast" removed, so "FooTokenizerFast" is reported
  // as 'FooTokenizer'.
  static TokenizerError unsupportedTokenizer(const std::string& name) {
    return {Code::unsupportedTokenizer, "The tokenizer type '" + name + "' is not supported."};
  }
  static TokenizerError tooLong(const std::string& text) {
    return {Code::tooLong, "Input is too long: " + text};
  }
  static TokenizerError mismatchedConfig(const std::string& text) {
    return {Code::mismatchedConfig, "Tokenizer configuration mismatch: " + text};
  }
  static TokenizerError missingConfig() {
    return {Code::missingConfig, "Tokenizer configuration is missing."};
  }
  static TokenizerError missingTokenizerClassInConfig() {
    return {Code::missingTokenizerClassInConfig,
            "The tokenizer class is not specified in the configuration."};
  }
  static TokenizerError missingVocab() {
    return {Code::missingVocab, "Vocabulary file is missing from the tokenizer configuration."};
  }
  static TokenizerError malformedVocab() {
    return {Code::malformedVocab, "The vocabulary file is malformed or corrupted."};
  }

  Code code() const noexcept { return code_; }

 private:
  // Must stay non-explicit, because the factories return braced lists, which need an implicit
  // conversion.
  TokenizerError(Code code, const std::string& message) : Error(message), code_(code) {}
  Code code_;
};

}  // namespace tallow
