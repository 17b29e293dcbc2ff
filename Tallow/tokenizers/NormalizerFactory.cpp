/*
 * Maps the type string of a normalizer configuration to a new object of the matching class,
 * comparing exactly and with case. A missing type gives a null pointer, which NormalizerSequence
 * skips, whereas an unrecognised one throws, so a misspelt rule is not silently ignored.
 */
#include "Tallow/core/TallowError.hpp"
#include "Tallow/tokenizers/Normalizer.hpp"
#include "Tallow/tokenizers/Normalizers.hpp"

namespace tallow::normalizer_factory {

std::shared_ptr<const Normalizer> fromConfig(const Config& config) {
  const auto type = config.member("type").string();
  if (!type) return nullptr;
  // The sequence builds its children through this same function, so sequences may be nested.
  if (*type == "Sequence") return std::make_shared<NormalizerSequence>(config);
  if (*type == "Prepend") return std::make_shared<PrependNormalizer>(config);
  if (*type == "Replace") return std::make_shared<ReplaceNormalizer>(config);
  if (*type == "Lowercase") return std::make_shared<LowercaseNormalizer>();
  if (*type == "NFD") return std::make_shared<NFDNormalizer>();
  if (*type == "NFC") return std::make_shared<NFCNormalizer>();
  if (*type == "NFKD") return std::make_shared<NFKDNormalizer>();
  if (*type == "NFKC") return std::make_shared<NFKCNormalizer>();
  // Two type names select the same class and read the same settings.
  if (*type == "Bert" || *type == "BertNormalizer") return std::make_shared<BertNormalizer>(config);
  if (*type == "Precompiled") return std::make_shared<PrecompiledNormalizer>(config);
  if (*type == "StripAccents") return std::make_shared<StripAccentsNormalizer>();
  if (*type == "Strip") return std::make_shared<StripNormalizer>(config);
  throw TallowError::invalidConfiguration("Unsupported Normalizer type: " + *type);
}

}  // namespace tallow::normalizer_factory
