/*
 * Picks the pre-tokenizer class from the "type" string and constructs it. The Sequence type calls
 * back into this function for its children, so nesting works to any depth the configuration has.
 */
#include "Tallow/core/TallowError.hpp"
#include "Tallow/tokenizers/PreTokenizer.hpp"
#include "Tallow/tokenizers/PreTokenizers.hpp"

namespace tallow::pre_tokenizer_factory {

std::shared_ptr<const PreTokenizer> fromConfig(const Config& config) {
  const auto type = config.member("type").string();
  if (!type) return nullptr;
  if (*type == "Sequence") return std::make_shared<PreTokenizerSequence>(config);
  if (*type == "ByteLevel") return std::make_shared<ByteLevelPreTokenizer>(config);
  if (*type == "Punctuation") return std::make_shared<PunctuationPreTokenizer>();
  if (*type == "Digits") return std::make_shared<DigitsPreTokenizer>(config);
  if (*type == "Split") return std::make_shared<SplitPreTokenizer>(config);
  // Both names share one class that cuts at white space alone, so punctuation stays attached: "hi,
  // you" gives "hi," and "you".
  if (*type == "Whitespace" || *type == "WhitespaceSplit") return std::make_shared<WhitespacePreTokenizer>();
  if (*type == "Metaspace") return std::make_shared<MetaspacePreTokenizer>(config);
  if (*type == "BertPreTokenizer") return std::make_shared<BertPreTokenizer>();
  throw TallowError::invalidConfiguration("Unsupported PreTokenizer type: " + *type);
}

}  // namespace tallow::pre_tokenizer_factory
