#include "Rivulet/vocabulary/CustomVocabularyContext.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/vocabulary/ContextBiasingConstants.hpp"
#include "Rivulet/vocabulary/SimpleVocabularyFormat.hpp"
#include "Rivulet/vocabulary/VocabularyError.hpp"
#include "Rivulet/vocabulary/VocabularyTermSanitizer.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/JsonFieldError.hpp"
#include "platform/core/JsonFields.hpp"

namespace rivulet {
namespace {

constexpr int kMaxJsonDepth = 64;

std::string readBytes(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) throw VocabularyError::fileUnreadable(file, std::strerror(errno));
  std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) throw VocabularyError::fileUnreadable(file, "read failed");
  return bytes;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::optional<float> optionalFloat(const nlohmann::json& json, const char* key) {
  if (!platform::json_fields::hasValue(json, key)) return std::nullopt;
  return static_cast<float>(platform::json_fields::number(json, key));
}

std::optional<std::vector<std::string>> sanitizedAliases(
    const std::optional<std::vector<std::string>>& aliases) {
  if (!aliases) return std::nullopt;
  std::vector<std::string> kept;
  for (const auto& alias : *aliases) {
    auto sanitized = VocabularyTermSanitizer::sanitize(alias).sanitized;
    if (!sanitized.empty()) kept.push_back(std::move(sanitized));
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace

CustomVocabularyConfig vocabularyConfigFromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw platform::JsonFieldError::mistyped("vocabulary", "an object");
  CustomVocabularyConfig config;
  const auto& terms = platform::json_fields::member(json, "terms");
  if (!terms.is_array()) throw platform::JsonFieldError::mistyped("terms", "an array");
  for (const auto& term : terms) config.terms.push_back(termFromJson(term));
  config.alpha = optionalFloat(json, "alpha");
  config.minCtcScore = optionalFloat(json, "minCtcScore");
  config.minSimilarity = optionalFloat(json, "minSimilarity");
  config.minCombinedConfidence = optionalFloat(json, "minCombinedConfidence");
  if (platform::json_fields::hasValue(json, "minTermLength"))
    config.minTermLength = platform::json_fields::wholeNumber(json, "minTermLength");
  return config;
}

void to_json(nlohmann::ordered_json& json, const CustomVocabularyConfig& config) {
  json = nlohmann::ordered_json::object();
  if (config.alpha) json["alpha"] = *config.alpha;
  json["terms"] = nlohmann::ordered_json::array();
  for (const auto& term : config.terms) json["terms"].push_back(term);
  if (config.minCtcScore) json["minCtcScore"] = *config.minCtcScore;
  if (config.minSimilarity) json["minSimilarity"] = *config.minSimilarity;
  if (config.minCombinedConfidence) json["minCombinedConfidence"] = *config.minCombinedConfidence;
  if (config.minTermLength) json["minTermLength"] = *config.minTermLength;
}

CustomVocabularyContext CustomVocabularyContext::withDefaults(std::vector<CustomVocabularyTerm> terms) {
  return {std::move(terms),
          ContextBiasingConstants::defaultAlpha,
          ContextBiasingConstants::defaultMinVocabCtcScore,
          ContextBiasingConstants::defaultMinSimilarity,
          ContextBiasingConstants::defaultMinCombinedConfidence,
          ContextBiasingConstants::defaultMinTermLength};
}

CustomVocabularyContext CustomVocabularyContext::load(const std::filesystem::path& file) {
  static const AppLogger logger("CustomVocabulary");
  const std::string bytes = readBytes(file);
  CustomVocabularyConfig config;
  try {
    config = vocabularyConfigFromJson(platform::parseBoundedJson(bytes, kMaxJsonDepth));
  } catch (const std::exception& error) {
    throw VocabularyError::malformedFile(file, error.what());
  }
  CustomVocabularyContext context = withDefaults();
  context.alpha = config.alpha.value_or(context.alpha);
  context.minCtcScore = config.minCtcScore.value_or(context.minCtcScore);
  context.minSimilarity = config.minSimilarity.value_or(context.minSimilarity);
  context.minCombinedConfidence = config.minCombinedConfidence.value_or(context.minCombinedConfidence);
  context.minTermLength = config.minTermLength.value_or(context.minTermLength);
  for (const auto& term : config.terms) {
    auto [sanitized, warnings] = VocabularyTermSanitizer::sanitize(term.text);
    if (!warnings.empty()) logger.warning("Term '" + term.text + "': " + joined(warnings, ", "));
    if (sanitized.empty()) {
      logger.warning("Term '" + term.text + "' is empty after sanitization, skipping");
      continue;
    }
    context.terms.emplace_back(std::move(sanitized), term.weight, sanitizedAliases(term.aliases),
                               term.tokenIds, term.ctcTokenIds, term.minSimilarity);
  }
  return context;
}

CustomVocabularyContext CustomVocabularyContext::loadFromSimpleFormat(const std::filesystem::path& file) {
  const std::string bytes = readBytes(file);
  auto terms = SimpleVocabularyFormat::parse(bytes);
  if (!terms) throw VocabularyError::notUtf8(file);
  return withDefaults(std::move(*terms));
}

CustomVocabularyContext CustomVocabularyContext::loadVocabularyFile(const std::filesystem::path& file) {
  const std::string bytes = readBytes(file);
  const auto first = bytes.find_first_not_of(" \t\n\r");
  if (first != std::string::npos && bytes[first] == '{') return load(file);
  return loadFromSimpleFormat(file);
}

CtcVocabulary CustomVocabularyContext::loadWithCtcTokens(const std::filesystem::path& file,
                                                         CtcModelVariant variant, CtcModelStore& store) {
  const std::filesystem::path folder = store.download(variant);
  auto models = store.load(folder, variant);
  CustomVocabularyContext loaded = loadVocabularyFile(file);
  // The variant's own tokenizer, from the folder its models were just loaded from.
  const auto tokenizer = store.loadTokenizer(folder);
  CustomVocabularyContext context = loaded;
  context.terms.clear();
  for (const auto& term : loaded.terms) {
    auto ids = tokenizer->encode(term.text, true);
    if (ids.empty()) continue;
    context.terms.emplace_back(term.text, term.weight, term.aliases, std::nullopt, std::move(ids),
                               term.minSimilarity);
  }
  return {std::move(context), std::move(models)};
}

}  // namespace rivulet
