// The class registries: which tokenizing model a tokenizer configuration's
// "tokenizer_class" selects, and which tokenizer class. Pure functions; thread-safe.
#pragma once

#include <memory>

#include "Tallow/config/Config.hpp"
#include "Tallow/tokenizers/TokenizingModel.hpp"

namespace tallow {

namespace tokenizer_model {
// Throws TokenizerError::missingTokenizerClassInConfig without a string "tokenizer_class",
// ::unsupportedTokenizer for an unregistered name with `strict` (without it a warning line
// goes to standard output and the BPE model is built), and the model's own errors.
std::unique_ptr<TokenizingModel> from(const Config& tokenizerConfig, const Config& tokenizerData,
                                      const AddedTokenIds& addedTokens, bool strict);
}  // namespace tokenizer_model

namespace auto_tokenizer {
enum class TokenizerClass { preTrained, llama };
TokenizerClass tokenizerClass(const Config& tokenizerConfig);
}  // namespace auto_tokenizer

}  // namespace tallow
