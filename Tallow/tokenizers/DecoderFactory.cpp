/*
 * Picks the decoder class by an exact, case-sensitive match on the type string and hands over the
 * configuration where the class reads one. A configuration without a type gives a null pointer,
 * which DecoderSequence tests for and drops, while an unrecognised type throws.
 */
#include "Tallow/core/TallowError.hpp"
#include "Tallow/tokenizers/Decoder.hpp"
#include "Tallow/tokenizers/Decoders.hpp"

namespace tallow::decoder_factory {

std::shared_ptr<const Decoder> fromConfig(const Config& config, const std::set<std::string>* addedTokens) {
  const auto type = config.member("type").string();
  if (!type) return nullptr;
  // Recursive: the sequence's constructor calls this function again for each child.
  if (*type == "Sequence") return std::make_shared<DecoderSequence>(config);
  if (*type == "WordPiece") return std::make_shared<WordPieceDecoder>(config);
  if (*type == "ByteLevel")
    return std::make_shared<ByteLevelDecoder>(addedTokens ? *addedTokens : std::set<std::string>{});
  if (*type == "Replace") return std::make_shared<ReplaceDecoder>(config);
  if (*type == "ByteFallback") return std::make_shared<ByteFallbackDecoder>();
  if (*type == "Fuse") return std::make_shared<FuseDecoder>();
  if (*type == "Strip") return std::make_shared<StripDecoder>(config);
  if (*type == "Metaspace") return std::make_shared<MetaspaceDecoder>(config);
  throw TallowError::invalidConfiguration("Unsupported Decoder type: " + *type);
}

}  // namespace tallow::decoder_factory
