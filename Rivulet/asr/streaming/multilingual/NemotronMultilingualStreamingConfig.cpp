/*
 * Builds a configuration in two passes: each field is read or defaulted on its own, then validate
 * checks the finished set, so a bad value fails at load and not while arrays are being sized. The
 * prompt table read here is what promptId later searches, from the most exact spelling of a
 * language code to the loosest.
 */
#include "Rivulet/asr/streaming/multilingual/NemotronMultilingualStreamingConfig.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Rivulet/asr/streaming/detail/MetadataFields.hpp"

namespace rivulet {
namespace {

using namespace detail::metadata_fields;

// All or nothing: one id that is no whole number makes the table absent, and the caller keeps its
// built-in one. An empty object is a valid table and replaces the built-in entries.
std::optional<std::map<std::string, std::int64_t>> prompts(const nlohmann::json& object) {
  const auto found = object.find("prompt_dictionary");
  if (found == object.end() || !found->is_object()) return std::nullopt;
  std::map<std::string, std::int64_t> dictionary;
  for (const auto& [code, value] : found->items()) {
    const auto id = integer(value);
    if (!id) return std::nullopt;
    dictionary[code] = *id;
  }
  return dictionary;
}

// The recognizer holds token and prompt ids in 32 bits and sizes arrays from the rest.
void validate(const std::filesystem::path& path, const NemotronMultilingualStreamingConfig& config) {
  // The front end goes first, so a bad chunk_mel_frames is reported under its own key and not
  // through the values derived from it.
  requireFrontEnd(path, config, 1);
  requireChunkAndDecoder(path, config);
  requireRange(path, "default_prompt_id", config.defaultPromptId, INT32_MIN, INT32_MAX);
  for (const auto& [code, id] : config.promptDictionary)
    requireRange(path, "prompt_dictionary[" + code + "]", id, INT32_MIN, INT32_MAX);
}

std::string lowered(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of non-ASCII text can be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string uppered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

NemotronMultilingualStreamingConfig NemotronMultilingualStreamingConfig::fromFile(
    const std::filesystem::path& path) {
  const nlohmann::json json = readObject(path, "Invalid multilingual metadata.json format");

  NemotronMultilingualStreamingConfig config;
  config.chunkMelFrames = field(json, "chunk_mel_frames").value_or(112);
  // Guards the arithmetic below, since a huge frame count times 10 could overflow. Out of range,
  // the derived defaults become 0, which is never used because validate rejects the frame count
  // itself. At the upper limit, 1048576 frames give 10485760 ms, just within the bound on
  // chunk_ms.
  const bool framesInRange = config.chunkMelFrames > 0 && config.chunkMelFrames <= kMaxFrames;
  config.sampleRate = field(json, "sample_rate").value_or(16000);
  config.melFeatures = field(json, "mel_features").value_or(128);
  config.chunkMs = field(json, "chunk_ms").value_or(framesInRange ? config.chunkMelFrames * 10 : 0);
  config.preEncodeCache = field(json, "pre_encode_cache").value_or(9);
  config.totalMelFrames =
      field(json, "total_mel_frames").value_or(framesInRange ? config.chunkMelFrames + 9 : 0);
  // Kept as an optional because blank_idx falls back to it: a file with only vocab_size 5000 gets
  // blankIdx 5000, one past the last piece.
  const auto vocabSize = field(json, "vocab_size");
  config.vocabSize = vocabSize.value_or(13087);
  config.blankIdx = field(json, "blank_idx").value_or(vocabSize.value_or(13087));
  config.encoderDim = field(json, "encoder_dim").value_or(1024);
  config.decoderHidden = field(json, "decoder_hidden").value_or(640);
  config.decoderLayers = field(json, "decoder_layers").value_or(2);
  config.cacheChannelShape = integers(json, "cache_channel_shape").value_or(config.cacheChannelShape);
  config.cacheTimeShape = integers(json, "cache_time_shape").value_or(config.cacheTimeShape);
  config.numPrompts = field(json, "num_prompts").value_or(128);
  config.defaultPromptId = field(json, "default_prompt_id").value_or(101);
  config.promptDictionary = prompts(json).value_or(config.promptDictionary);
  // A missing or malformed list leaves no tag ids at all; duplicates merge in the set.
  const auto tags = integers(json, "lang_tag_token_ids").value_or(std::vector<std::int64_t>{});
  config.langTagTokenIds = std::set<std::int64_t>(tags.begin(), tags.end());
  validate(path, config);
  return config;
}

std::int64_t NemotronMultilingualStreamingConfig::promptId(const std::optional<std::string>& language) const {
  if (!language || language->empty()) return defaultPromptId;
  const auto lookup = [this](const std::string& code) -> std::optional<std::int64_t> {
    const auto found = promptDictionary.find(code);
    return found == promptDictionary.end() ? std::nullopt : std::optional(found->second);
  };
  // The exact code wins, so a table key that itself contains "_" or unusual case can still be
  // found.
  if (const auto id = lookup(*language)) return *id;
  std::string normalized = *language;
  std::replace(normalized.begin(), normalized.end(), '_', '-');
  if (const auto id = lookup(normalized)) return *id;
  std::vector<std::string> parts;
  const std::size_t dash = normalized.find('-');
  // Splits at the first dash only. "pt_br" becomes "pt" and "br", tried as "pt-BR" and then "pt";
  // "zh-hans-cn" is tried as "zh-HANS-CN" and then "zh". Empty parts are left out, so "fr-" goes
  // straight to "fr".
  for (const std::string& part :
       {normalized.substr(0, dash), dash == std::string::npos ? std::string() : normalized.substr(dash + 1)})
    if (!part.empty()) parts.push_back(part);
  if (parts.size() == 2)
    if (const auto id = lookup(lowered(parts[0]) + "-" + uppered(parts[1]))) return *id;
  if (!parts.empty())
    if (const auto id = lookup(lowered(parts[0]))) return *id;
  return defaultPromptId;
}

}  // namespace rivulet
