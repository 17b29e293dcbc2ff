// The pre-trained tokenizer: built from a repository's tokenizer configuration and
// tokenizer data, it splits text at added tokens (longest first), normalizes, pre-tokenizes,
// tokenizes with its model, fuses unknown tokens, post-processes and maps to ids; decoding
// maps ids back, decodes and cleans up tokenization spaces. Immutable after construction;
// thread-safe.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tallow/config/Config.hpp"
#include "Tallow/tokenizers/Decoder.hpp"
#include "Tallow/tokenizers/Normalizer.hpp"
#include "Tallow/tokenizers/PostProcessor.hpp"
#include "Tallow/tokenizers/PreTokenizer.hpp"
#include "Tallow/tokenizers/Regex.hpp"
#include "Tallow/tokenizers/Tokenizer.hpp"
#include "Tallow/tokenizers/TokenizingModel.hpp"

namespace tallow {

class PreTrainedTokenizer : public Tokenizer {
 public:
  // Throws TokenizerError (missing class, unsupported class with `strict`, the model's
  // vocabulary errors) or TallowError (a component's configuration error); nothing is built.
  PreTrainedTokenizer(const Config& tokenizerConfig, const Config& tokenizerData, bool strict);

  using Tokenizer::decode;
  using Tokenizer::encode;
  std::vector<std::string> tokenize(const std::string& text) const override;
  std::vector<int> encode(const std::string& text, bool addSpecialTokens) const override;
  std::string decode(const std::vector<int>& tokens, bool skipSpecialTokens) const override;
  std::optional<int> convertTokenToId(const std::string& token) const override;
  std::optional<std::string> convertIdToToken(int id) const override;

  std::optional<std::string> bosToken() const override { return model_->bosToken(); }
  std::optional<int> bosTokenId() const override { return model_->bosTokenId(); }
  std::optional<std::string> eosToken() const override { return model_->eosToken(); }
  std::optional<int> eosTokenId() const override { return model_->eosTokenId(); }
  std::optional<std::string> unknownToken() const override { return model_->unknownToken(); }
  std::optional<int> unknownTokenId() const override { return model_->unknownTokenId(); }
  bool fuseUnknownTokens() const { return model_->fuseUnknownTokens(); }

  std::vector<std::string> preTokenize(const std::string& text, const PreTokenizerOptions& options) const;
  std::string normalize(const std::string& text) const;
  std::vector<std::string> postProcess(const std::vector<std::string>& tokens, bool addSpecialTokens) const;
  std::vector<std::string> decodeTokens(const std::vector<std::string>& tokens) const;
  std::string cleanUp(const std::string& text) const;
  std::vector<std::string> fuseUnknown(const std::vector<std::string>& tokens) const;

  const TokenizingModel& model() const { return *model_; }
  const std::set<std::string>& addedTokens() const { return addedTokens_; }
  const std::map<std::string, int>& specialTokens() const { return specialTokens_; }
  const Config& tokenizerConfig() const { return tokenizerConfig_; }

 private:
  std::unique_ptr<TokenizingModel> model_;
  std::set<std::string> addedTokens_;
  std::map<std::string, int> specialTokens_;
  std::optional<Regex> addedTokensRegex_;
  std::shared_ptr<const PreTokenizer> preTokenizer_;
  std::shared_ptr<const Normalizer> normalizer_;
  std::shared_ptr<const PostProcessor> postProcessor_;
  std::shared_ptr<const Decoder> decoder_;
  Config tokenizerConfig_;
  bool cleanUpTokenizationSpaces_ = true;
  std::set<int> specialTokenIds_;
};

// The Llama variant: with "legacy" false it drops the normalizer, pre-tokenizes with a
// first-section Metaspace, tokenizes "▁" + text and drops a lone leading "▁" before a
// special token; it synthesises a beginning/end template unless one is configured.
class LlamaPreTrainedTokenizer : public PreTrainedTokenizer {
 public:
  // Also throws TokenizerError::mismatchedConfig when "add_bos_token" / "add_eos_token" is
  // set without its token.
  LlamaPreTrainedTokenizer(const Config& tokenizerConfig, const Config& tokenizerData, bool strict);
  std::vector<std::string> tokenize(const std::string& text) const override;
  bool isLegacy() const { return isLegacy_; }

 private:
  bool isLegacy_;
};

// The template of beginning/end tokens for a Llama configuration, or nothing when the
// configured post-processor already is a template.
std::optional<Config> maybeUpdatePostProcessor(const Config& tokenizerConfig, const Config& processorConfig);

}  // namespace tallow
