/*
 * Loads a tokenizer's configuration and data from a hub repository or a local folder and returns
 * the tokenizer built from them behind a shared pointer to const. Both factories work in the same
 * order: the tokenizer configuration is required first, and only then is the data read and the
 * tokenizer constructed. They differ in the choice of class, which only the repository route
 * makes.
 */
#include "Tallow/tokenizers/TokenizerWrapper.hpp"

#include "Tallow/hub/LanguageModelConfigurationFromHub.hpp"
#include "Tallow/tokenizers/PreTrainedTokenizer.hpp"
#include "Tallow/tokenizers/TokenizerError.hpp"
#include "Tallow/tokenizers/TokenizerModel.hpp"

namespace tallow::auto_tokenizer_wrapper {

TokenizerWrapper fromPretrained(const std::string& pretrained, const HubApiWrapper& hubApi, bool strict) {
  const LanguageModelConfigurationFromHub configuration(pretrained, "main", hubApi);
  const auto tokenizerConfig = configuration.tokenizerConfig();
  if (!tokenizerConfig) throw TokenizerError::missingConfig();
  const auto tokenizerData = configuration.tokenizerData();
  // The choice rests on the tokenizer configuration alone; whatever the registry does not report
  // as llama falls through to the plain tokenizer.
  if (auto_tokenizer::tokenizerClass(*tokenizerConfig) == auto_tokenizer::TokenizerClass::llama)
    return TokenizerWrapper(
        std::make_shared<LlamaPreTrainedTokenizer>(*tokenizerConfig, tokenizerData, strict));
  return TokenizerWrapper(std::make_shared<PreTrainedTokenizer>(*tokenizerConfig, tokenizerData, strict));
}

TokenizerWrapper fromModelFolder(const std::filesystem::path& modelFolder, const HubApiWrapper& hubApi,
                                 bool strict) {
  const LanguageModelConfigurationFromHub configuration(modelFolder, hubApi);
  const auto tokenizerConfig = configuration.tokenizerConfig();
  if (!tokenizerConfig) throw TokenizerError::missingConfig();
  const auto tokenizerData = configuration.tokenizerData();
  return TokenizerWrapper(std::make_shared<PreTrainedTokenizer>(*tokenizerConfig, tokenizerData, strict));
}

}  // namespace tallow::auto_tokenizer_wrapper
