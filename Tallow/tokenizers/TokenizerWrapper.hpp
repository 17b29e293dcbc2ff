// The tokenizer as the Whisper package holds it: a value forwarding every operation to a
// shared, never-modified tokenizer, and the two factories that load a tokenizer from a hub
// repository or a local folder. Copies share the tokenizer; thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tallow/hub/HubApiWrapper.hpp"
#include "Tallow/tokenizers/Tokenizer.hpp"

namespace tallow {

class TokenizerWrapper {
 public:
  explicit TokenizerWrapper(std::shared_ptr<const Tokenizer> impl) : impl_(std::move(impl)) {}

  std::vector<std::string> tokenize(const std::string& text) const { return impl_->tokenize(text); }
  std::vector<int> encode(const std::string& text) const { return impl_->encode(text); }
  std::vector<int> encode(const std::string& text, bool addSpecialTokens) const {
    return impl_->encode(text, addSpecialTokens);
  }
  std::string decode(const std::vector<int>& tokens) const { return impl_->decode(tokens); }
  std::string decode(const std::vector<int>& tokens, bool skipSpecialTokens) const {
    return impl_->decode(tokens, skipSpecialTokens);
  }
  std::optional<int> convertTokenToId(const std::string& token) const {
    return impl_->convertTokenToId(token);
  }
  std::vector<std::optional<int>> convertTokensToIds(const std::vector<std::string>& tokens) const {
    return impl_->convertTokensToIds(tokens);
  }
  std::optional<std::string> convertIdToToken(int id) const { return impl_->convertIdToToken(id); }
  std::vector<std::optional<std::string>> convertIdsToTokens(const std::vector<int>& ids) const {
    return impl_->convertIdsToTokens(ids);
  }
  std::optional<std::string> bosToken() const { return impl_->bosToken(); }
  std::optional<int> bosTokenId() const { return impl_->bosTokenId(); }
  std::optional<std::string> eosToken() const { return impl_->eosToken(); }
  std::optional<int> eosTokenId() const { return impl_->eosTokenId(); }
  std::optional<std::string> unknownToken() const { return impl_->unknownToken(); }
  std::optional<int> unknownTokenId() const { return impl_->unknownTokenId(); }

  const Tokenizer& impl() const { return *impl_; }

 private:
  std::shared_ptr<const Tokenizer> impl_;
};

namespace auto_tokenizer_wrapper {
// From a hub repository (revision "main"): the class registry picks the Llama variant for
// "LlamaTokenizer". Throws the load's errors, TokenizerError::missingConfig without a
// tokenizer configuration, and construction errors. Blocks while the files load.
TokenizerWrapper fromPretrained(const std::string& pretrained, const HubApiWrapper& hubApi, bool strict);
// From a local folder: always the plain pre-trained tokenizer. Throws as above.
TokenizerWrapper fromModelFolder(const std::filesystem::path& modelFolder, const HubApiWrapper& hubApi,
                                 bool strict);
}  // namespace auto_tokenizer_wrapper

}  // namespace tallow
