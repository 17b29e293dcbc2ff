#include "Rivulet/tts/reridavor/ReridaVorLayerKeys.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "Rivulet/tts/common/TtsTextCharacters.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

using Shape = std::vector<std::int64_t>;
const Shape kCacheShape{2, 1, 512, 16, 64};
const Shape kPositionShape{1};
const Shape kHiddenShape{1, 1, 1024};
const Shape kEosShape{1, 1, 1};

std::optional<std::int64_t> parseDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void detail::sortByKey(std::vector<std::string>& names,
                       std::optional<std::int64_t> (*key)(std::string_view)) {
  static constexpr std::int64_t kMissing = std::numeric_limits<std::int64_t>::max();
  std::stable_sort(names.begin(), names.end(), [key](const std::string& a, const std::string& b) {
    const std::int64_t keyA = key(a).value_or(kMissing);
    const std::int64_t keyB = key(b).value_or(kMissing);
    return keyA != keyB ? keyA < keyB : a < b;
  });
}

ReridaVorLayerKeys::DiscoveryError ReridaVorLayerKeys::DiscoveryError::shapeMismatch(
    const std::string& modelName, std::int64_t expectedLayers, std::int64_t actualCaches) {
  return {Kind::shapeMismatch, "ReridaVOR layer-key discovery on " + modelName + ": expected " +
                                   std::to_string(expectedLayers) + " cache outputs, found " +
                                   std::to_string(actualCaches)};
}

ReridaVorLayerKeys::DiscoveryError ReridaVorLayerKeys::DiscoveryError::positionMismatch(
    const std::string& modelName, std::int64_t cacheCount, std::int64_t positionCount) {
  return {Kind::positionMismatch, "ReridaVOR layer-key discovery on " + modelName + ": " +
                                      std::to_string(cacheCount) + " cache outputs but " +
                                      std::to_string(positionCount) + " position outputs"};
}

ReridaVorLayerKeys::DiscoveryError ReridaVorLayerKeys::DiscoveryError::missingFlowLMOutputs(
    const std::string& modelName, bool hasTransformer, bool hasEos) {
  return {Kind::missingFlowLMOutputs, "ReridaVOR " + modelName + " missing flowlm outputs (transformer=" +
                                          (hasTransformer ? "true" : "false") +
                                          ", eos=" + (hasEos ? "true" : "false") + ")"};
}

std::optional<std::int64_t> ReridaVorLayerKeys::trailingNumber(std::string_view name) {
  if (!platform::unicode::isValidUtf8(name)) return std::nullopt;
  const std::vector<std::string> characters = platform::unicode::graphemeClusters(name);
  std::size_t start = characters.size();
  while (start > 0 && TtsTextCharacters::isNumber(characters[start - 1])) --start;
  if (start == characters.size()) return std::nullopt;
  std::string suffix;
  for (std::size_t i = start; i < characters.size(); ++i) suffix += characters[i];
  if (!std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return parseDecimal(suffix);
}

std::optional<std::int64_t> ReridaVorLayerKeys::cacheLayerIndex(std::string_view name) {
  constexpr std::string_view prefix = "new_cache_";
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = name.substr(prefix.size());
  const std::size_t underscore = rest.find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  const std::string_view number = rest.substr(0, underscore);
  if (number.starts_with('-')) {
    const auto magnitude = parseDecimal(number.substr(1));
    if (!magnitude || number.substr(1).starts_with('+')) return std::nullopt;
    return (-*magnitude - 1) / 2;
  }
  const auto value = parseDecimal(number);
  if (!value) return std::nullopt;
  return (*value - 1) / 2;
}

ReridaVorLayerKeys ReridaVorLayerKeys::discover(const platform::ModelDescription& model, ModelKind kind,
                                                std::int64_t expectedLayers, const std::string& modelName) {
  std::vector<std::string> caches;
  std::vector<std::string> positions;
  std::optional<std::string> hidden;
  std::optional<std::string> eos;
  for (const platform::FeatureDescription& output : model.outputs) {
    if (output.shape == kCacheShape) {
      caches.push_back(output.name);
    } else if (output.shape == kPositionShape) {
      positions.push_back(output.name);
    } else if (output.shape == kHiddenShape) {
      hidden = output.name;
    } else if (output.shape == kEosShape) {
      eos = output.name;
    }
  }
  detail::sortByKey(caches, &cacheLayerIndex);
  detail::sortByKey(positions, &trailingNumber);
  if (static_cast<std::int64_t>(caches.size()) != expectedLayers) {
    throw DiscoveryError::shapeMismatch(modelName, expectedLayers, static_cast<std::int64_t>(caches.size()));
  }
  if (static_cast<std::int64_t>(positions.size()) != expectedLayers) {
    throw DiscoveryError::positionMismatch(modelName, expectedLayers,
                                           static_cast<std::int64_t>(positions.size()));
  }
  ReridaVorLayerKeys keys{std::move(caches), std::nullopt, std::move(positions), std::nullopt, std::nullopt};
  if (kind == ModelKind::flowlm) {
    if (!hidden || !eos)
      throw DiscoveryError::missingFlowLMOutputs(modelName, hidden.has_value(), eos.has_value());
    keys.transformerOut = std::move(hidden);
    keys.eosLogit = std::move(eos);
  }
  return keys;
}

ReridaVorLayerKeys ReridaVorLayerKeys::aneKeys(std::int64_t layers, ModelKind kind) {
  ReridaVorLayerKeys keys;
  keys.vCacheKeys.emplace();
  for (std::int64_t i = 0; i < layers; ++i) {
    keys.cacheKeys.push_back("new_k_cache" + std::to_string(i));
    keys.vCacheKeys->push_back("new_v_cache" + std::to_string(i));
    keys.positionKeys.push_back("new_position" + std::to_string(i));
  }
  if (kind == ModelKind::flowlm) {
    keys.transformerOut = "transformer_out";
    keys.eosLogit = "is_eos";
  }
  return keys;
}

}  // namespace rivulet
