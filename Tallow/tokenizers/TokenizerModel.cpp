/*
 * Picks and builds the tokenizing model for a configuration from its "tokenizerClass" name. The
 * name loses every "Fast" and is looked up in a registry that maps it to a factory for a BERT,
 * BPE, Unigram or T5 model. An unregistered name throws under strict and otherwise gets the BPE
 * model with a printed warning. Separately, auto_tokenizer::tokenizerClass strips the name the
 * same way to tell the Llama case from the general one.
 */
#include "Tallow/tokenizers/TokenizerModel.hpp"

#include <functional>
#include <iostream>
#include <map>
#include <string>

#include "Tallow/tokenizers/BPETokenizer.hpp"
#include "Tallow/tokenizers/BertTokenizer.hpp"
#include "Tallow/tokenizers/TokenizerError.hpp"
#include "Tallow/tokenizers/UnigramTokenizer.hpp"

namespace tallow {
namespace {

// The search restarts from the front after each removal, so no "Fast" is left, not even one formed
// by joining the parts.
std::string withoutFast(std::string name) {
  for (auto at = name.find("Fast"); at != std::string::npos; at = name.find("Fast")) name.erase(at, 4);
  return name;
}

using Factory =
    std::function<std::unique_ptr<TokenizingModel>(const Config&, const Config&, const AddedTokenIds&)>;

// Model must derive from TokenizingModel and be constructible from these three arguments.
template <typename Model>
Factory make() {
  return [](const Config& config, const Config& data, const AddedTokenIds& added) {
    return std::make_unique<Model>(config, data, added);
  };
}

}  // namespace

std::unique_ptr<TokenizingModel> tokenizer_model::from(const Config& tokenizerConfig,
                                                       const Config& tokenizerData,
                                                       const AddedTokenIds& addedTokens, bool strict) {
  const auto className = tokenizerConfig.member("tokenizerClass").string();
  if (!className) throw TokenizerError::missingTokenizerClassInConfig();
  const std::string name = withoutFast(*className);
  // Keys are written without "Fast", because the lookup uses the stripped name:
  // "LlamaTokenizerFast" finds "LlamaTokenizer".
  const std::map<std::string, Factory> registry = {
      {"BertTokenizer", make<BertTokenizer>()},          {"CodeGenTokenizer", make<BPETokenizer>()},
      {"CodeLlamaTokenizer", make<BPETokenizer>()},      {"CohereTokenizer", make<BPETokenizer>()},
      {"DistilbertTokenizer", make<BertTokenizer>()},    {"DistilBertTokenizer", make<BertTokenizer>()},
      {"FalconTokenizer", make<BPETokenizer>()},         {"GemmaTokenizer", make<BPETokenizer>()},
      {"GPT2Tokenizer", make<BPETokenizer>()},           {"LlamaTokenizer", make<BPETokenizer>()},
      {"RobertaTokenizer", make<BPETokenizer>()},        {"T5Tokenizer", make<T5Tokenizer>()},
      {"TokenizersBackend", make<BPETokenizer>()},       {"PreTrainedTokenizer", make<BPETokenizer>()},
      {"Qwen2Tokenizer", make<BPETokenizer>()},          {"WhisperTokenizer", make<BPETokenizer>()},
      {"XLMRobertaTokenizer", make<UnigramTokenizer>()},
  };
  if (const auto it = registry.find(name); it != registry.end())
    return it->second(tokenizerConfig, tokenizerData, addedTokens);
  if (strict) throw TokenizerError::unsupportedTokenizer(name);
  std::cout << "Warning: Tokenizer model class " << name
            << " is not registered, falling back to a standard BPE implementation." << std::endl;
  return std::make_unique<BPETokenizer>(tokenizerConfig, tokenizerData, addedTokens);
}

auto_tokenizer::TokenizerClass auto_tokenizer::tokenizerClass(const Config& tokenizerConfig) {
  const auto className = tokenizerConfig.member("tokenizerClass").string();
  // The comparison is exact, so "CodeLlamaTokenizer" gives preTrained. A missing class does too,
  // where tokenizer_model::from throws.
  if (className && withoutFast(*className) == "LlamaTokenizer") return TokenizerClass::llama;
  return TokenizerClass::preTrained;
}

}  // namespace tallow
