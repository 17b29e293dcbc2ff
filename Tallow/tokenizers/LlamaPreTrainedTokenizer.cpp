/*
 * Adapts a Llama tokenizer's configuration before the base class sees it, then adjusts text and
 * tokens around the base class's tokenize. In non-legacy mode it swaps the normalizer and
 * pre-tokenizer for a Metaspace pre-tokenizer and puts the U+2581 marker in front of the input
 * itself. In both modes a post-processor that is not already a template is replaced by one built
 * from the begin and end token settings.
 */
#include "Tallow/tokenizers/PostProcessors.hpp"
#include "Tallow/tokenizers/PreTrainedTokenizer.hpp"
#include "Tallow/tokenizers/TokenEntry.hpp"
#include "Tallow/tokenizers/TokenizerError.hpp"

namespace tallow {
namespace {

constexpr const char* kMetaspace = "\xE2\x96\x81";  // U+2581

bool legacyOf(const Config& tokenizerConfig) {
  return tokenizerConfig.member("legacy").boolean().value_or(true);
}

Config llamaData(const Config& tokenizerConfig, const Config& tokenizerData) {
  auto data = tokenizerData.dictionary().value_or(Config::Dictionary{});
  // The camel-case entries are erased as the new one is stored under a snake-case key; otherwise
  // both spellings would be present.
  if (!legacyOf(tokenizerConfig)) {
    data.erase(BinaryDistinctString("normalizer"));
    data.erase(BinaryDistinctString("preTokenizer"));
    data[BinaryDistinctString("pre_tokenizer")] = Config::dictionaryLiteral({{"type", "Metaspace"},
                                                                             {"replacement", kMetaspace},
                                                                             {"add_prefix_space", true},
                                                                             {"prepend_scheme", "first"}});
  }
  if (auto processor = maybeUpdatePostProcessor(tokenizerConfig, tokenizerData.member("postProcessor"))) {
    data.erase(BinaryDistinctString("postProcessor"));
    data[BinaryDistinctString("post_processor")] =
        processor->kind() == Config::Kind::dictionary ? *processor : Config(Config::Dictionary{});
  }
  return Config(std::move(data));
}

Config item(const char* kind, const std::string& id, int typeId) {
  return Config::dictionaryLiteral({{kind, Config::dictionaryLiteral({{"id", id}, {"type_id", typeId}})}});
}

}  // namespace

// Returns nothing when the existing processor is already a template, which tells llamaData to
// leave the data alone. Otherwise it builds a template, even with both flags off, and throws if a
// requested token has no text.
std::optional<Config> maybeUpdatePostProcessor(const Config& tokenizerConfig, const Config& processorConfig) {
  const auto existing = post_processor_factory::fromConfig(processorConfig);
  if (dynamic_cast<const TemplateProcessing*>(existing.get())) return std::nullopt;
  const bool addBos = tokenizerConfig.member("addBosToken").boolean().value_or(false);
  const auto bos = addedTokenAsString(tokenizerConfig.member("bosToken"));
  if (addBos && !bos) throw TokenizerError::mismatchedConfig("add_bos_token is True but bos_token is nil");
  const bool addEos = tokenizerConfig.member("addEosToken").boolean().value_or(false);
  const auto eos = addedTokenAsString(tokenizerConfig.member("eosToken"));
  if (addEos && !eos) throw TokenizerError::mismatchedConfig("add_eos_token is True but eos_token is nil");
  Config::Array single;
  if (addBos) single.push_back(item("SpecialToken", *bos, 0));
  single.push_back(item("Sequence", "A", 0));
  if (addEos) single.push_back(item("SpecialToken", *eos, 0));
  // The pair template starts as a copy of the finished single one, then adds the second sequence
  // with type id 1. With both flags on, "<s> A </s>" grows into "<s> A </s> <s> B </s>".
  Config::Array pair = single;
  if (addBos) pair.push_back(item("SpecialToken", *bos, 1));
  pair.push_back(item("Sequence", "B", 1));
  if (addEos) pair.push_back(item("SpecialToken", *eos, 1));
  return Config::dictionaryLiteral({{"type", "TemplateProcessing"},
                                    {"single", Config(std::move(single))},
                                    {"pair", Config(std::move(pair))}});
}

// The legacy flag is read twice because the base class is constructed, with the rewritten data,
// before isLegacy_ has a value.
LlamaPreTrainedTokenizer::LlamaPreTrainedTokenizer(const Config& tokenizerConfig, const Config& tokenizerData,
                                                   bool strict)
    : PreTrainedTokenizer(tokenizerConfig, llamaData(tokenizerConfig, tokenizerData), strict),
      isLegacy_(legacyOf(tokenizerConfig)) {}

std::vector<std::string> LlamaPreTrainedTokenizer::tokenize(const std::string& text) const {
  if (isLegacy_ || text.empty()) return PreTrainedTokenizer::tokenize(text);
  std::string prepared = kMetaspace;
  for (std::size_t i = 0; i < text.size();) {
    // compare clips at the end of the text, so a shorter tail simply does not match. Markers
    // already in the input become spaces, leaving the leading one as the only marker passed on.
    if (text.compare(i, 3, kMetaspace) == 0) {
      prepared += ' ';
      i += 3;
    } else {
      prepared += text[i++];
    }
  }
  auto tokens = PreTrainedTokenizer::tokenize(prepared);
  // The added marker can end up as a token of its own in front of a special token, as in "▁",
  // "<s>". It is dropped there, since it came from this method and not from the input.
  if (tokens.size() >= 2 && tokens[0] == kMetaspace && specialTokens().contains(tokens[1]))
    tokens.erase(tokens.begin());
  return tokens;
}

}  // namespace tallow
