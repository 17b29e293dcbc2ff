/*
 * Converts decoding options to and from JSON and turns the clip times among them into sample
 * ranges. toJson and fromJson must stay in step: a key written unconditionally is read with
 * required, and one written only when set is read with optional. A missing or mistyped value
 * surfaces as a JSON library exception, so fromJson returns a complete object or none.
 */
#include "Susurra/decoding/DecodingOptions.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace susurra {
namespace {

using Json = nlohmann::json;

// The task is an object with one key and an empty object as its value, such as {"translate": {}},
// not a plain string.
Json taskToJson(DecodingTask task) { return Json{{description(task), Json::object()}}; }

// Counts the known task names among the keys: none or both is an error, while unknown keys beside
// a known one are ignored.
DecodingTask taskFromJson(const Json& json) {
  if (!json.is_object()) throw Json::type_error::create(302, "task must be an object", &json);
  int found = 0;
  DecodingTask task = DecodingTask::transcribe;
  for (DecodingTask candidate : {DecodingTask::transcribe, DecodingTask::translate}) {
    if (json.contains(description(candidate))) {
      ++found;
      task = candidate;
    }
  }
  if (found != 1) throw Json::type_error::create(302, "Invalid number of keys found, expected one.", &json);
  if (!json.at(description(task)).is_object()) {
    throw Json::type_error::create(302, "task value must be an object", &json);
  }
  return task;
}

template <typename T>
T required(const Json& json, const char* key) {
  // A missing key throws from at. The kind is tested before get because get converts between
  // number types and would cut 2.7 to 2. An integer field therefore refuses even 3.0, while a
  // float field takes 3. Strings and vectors rely on the checks inside get.
  const Json& value = json.at(key);
  if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean())
      throw Json::type_error::create(302, std::string(key) + " must be a boolean", &json);
  } else if constexpr (std::is_arithmetic_v<T>) {
    if (!value.is_number())
      throw Json::type_error::create(302, std::string(key) + " must be a number", &json);
    if (std::is_integral_v<T> && !value.is_number_integer()) {
      throw Json::type_error::create(302, std::string(key) + " must be an integer", &json);
    }
  }
  return value.get<T>();
}

template <typename T>
std::optional<T> optional(const Json& json, const char* key) {
  // An absent key and an explicit null both mean unset; a value of the wrong type still throws.
  if (!json.contains(key) || json.at(key).is_null()) return std::nullopt;
  return required<T>(json, key);
}

}  // namespace

std::string description(DecodingTask task) {
  return task == DecodingTask::transcribe ? "transcribe" : "translate";
}

std::string rawValue(ChunkingStrategy strategy) {
  return strategy == ChunkingStrategy::none ? "none" : "vad";
}

// Matches the exact lower-case names that rawValue writes and leaves it to the caller to treat an
// unknown one as an error.
std::optional<ChunkingStrategy> chunkingStrategyFromRawValue(const std::string& raw) {
  if (raw == "none") return ChunkingStrategy::none;
  if (raw == "vad") return ChunkingStrategy::vad;
  return std::nullopt;
}

// Unset optionals are left out rather than written as null. A new field needs its line both here
// and in fromJson, or it is lost on the way.
Json DecodingOptions::toJson() const {
  Json json;
  json["verbose"] = verbose;
  json["task"] = taskToJson(task);
  if (language) json["language"] = *language;
  json["temperature"] = temperature;
  json["temperatureIncrementOnFallback"] = temperatureIncrementOnFallback;
  json["temperatureFallbackCount"] = temperatureFallbackCount;
  json["sampleLength"] = sampleLength;
  json["topK"] = topK;
  json["usePrefillPrompt"] = usePrefillPrompt;
  json["detectLanguage"] = detectLanguage;
  json["skipSpecialTokens"] = skipSpecialTokens;
  json["withoutTimestamps"] = withoutTimestamps;
  json["wordTimestamps"] = wordTimestamps;
  if (maxInitialTimestamp) json["maxInitialTimestamp"] = *maxInitialTimestamp;
  if (maxWindowSeek) json["maxWindowSeek"] = *maxWindowSeek;
  json["clipTimestamps"] = clipTimestamps;
  json["windowClipTime"] = windowClipTime;
  if (promptTokens) json["promptTokens"] = *promptTokens;
  if (prefixTokens) json["prefixTokens"] = *prefixTokens;
  json["suppressBlank"] = suppressBlank;
  json["suppressTokens"] = suppressTokens;
  if (compressionRatioThreshold) json["compressionRatioThreshold"] = *compressionRatioThreshold;
  if (logProbThreshold) json["logProbThreshold"] = *logProbThreshold;
  if (firstTokenLogProbThreshold) json["firstTokenLogProbThreshold"] = *firstTokenLogProbThreshold;
  if (noSpeechThreshold) json["noSpeechThreshold"] = *noSpeechThreshold;
  json["concurrentWorkerCount"] = concurrentWorkerCount;
  if (chunkingStrategy) json["chunkingStrategy"] = rawValue(*chunkingStrategy);
  return json;
}

DecodingOptions DecodingOptions::fromJson(const Json& json) {
  DecodingOptions o;
  o.verbose = required<bool>(json, "verbose");
  o.task = taskFromJson(json.at("task"));
  o.language = optional<std::string>(json, "language");
  o.temperature = required<float>(json, "temperature");
  o.temperatureIncrementOnFallback = required<float>(json, "temperatureIncrementOnFallback");
  o.temperatureFallbackCount = required<std::int64_t>(json, "temperatureFallbackCount");
  o.sampleLength = required<std::int64_t>(json, "sampleLength");
  o.topK = required<std::int64_t>(json, "topK");
  o.usePrefillPrompt = required<bool>(json, "usePrefillPrompt");
  o.detectLanguage = required<bool>(json, "detectLanguage");
  o.skipSpecialTokens = required<bool>(json, "skipSpecialTokens");
  o.withoutTimestamps = required<bool>(json, "withoutTimestamps");
  o.wordTimestamps = required<bool>(json, "wordTimestamps");
  o.maxInitialTimestamp = optional<float>(json, "maxInitialTimestamp");
  o.maxWindowSeek = optional<std::int64_t>(json, "maxWindowSeek");
  o.clipTimestamps = required<std::vector<float>>(json, "clipTimestamps");
  o.windowClipTime = required<float>(json, "windowClipTime");
  o.promptTokens = optional<std::vector<std::int64_t>>(json, "promptTokens");
  o.prefixTokens = optional<std::vector<std::int64_t>>(json, "prefixTokens");
  o.suppressBlank = required<bool>(json, "suppressBlank");
  o.suppressTokens = required<std::vector<std::int64_t>>(json, "suppressTokens");
  o.compressionRatioThreshold = optional<float>(json, "compressionRatioThreshold");
  o.logProbThreshold = optional<float>(json, "logProbThreshold");
  o.firstTokenLogProbThreshold = optional<float>(json, "firstTokenLogProbThreshold");
  o.noSpeechThreshold = optional<float>(json, "noSpeechThreshold");
  o.concurrentWorkerCount = required<std::int64_t>(json, "concurrentWorkerCount");
  // Absent is fine, but a name that is present and unknown throws instead of passing for unset.
  if (auto raw = optional<std::string>(json, "chunkingStrategy")) {
    o.chunkingStrategy = chunkingStrategyFromRawValue(*raw);
    if (!o.chunkingStrategy)
      throw Json::other_error::create(501, "Cannot initialize ChunkingStrategy from " + *raw, &json);
  }
  return o;
}

// Pairs the clip times as start, end, start, end, in samples at 16000 per second; contentFrames is
// in the same unit. Times 1, 2.5 and 4 with contentFrames 80000 become 16000, 40000 and 64000; the
// odd count adds 80000 as the last end, giving (16000, 40000) and (64000, 80000). No times at all
// give the whole input, and an empty input gives no clips.
std::vector<std::pair<std::int64_t, std::int64_t>> DecodingOptions::prepareSeekClips(
    std::int64_t contentFrames) const {
  std::vector<std::int64_t> indices;
  for (float seconds : clipTimestamps) {
    float samples = seconds * 16000.0f;
    // Infinity means the end of the input; negative infinity and NaN mean its start. NaN has to go
    // before the cast below, since converting it to an integer is undefined.
    if (!std::isfinite(samples)) samples = samples > 0 ? static_cast<float>(contentFrames) : 0.0f;
    // Times outside the input move to its nearest end. The bound is a double because a float above
    // 16777216 may round contentFrames up, past the last sample.
    double clamped = std::clamp<double>(std::round(samples), 0.0, static_cast<double>(contentFrames));
    indices.push_back(static_cast<std::int64_t>(clamped));
  }
  if (indices.empty()) indices.push_back(0);
  if (indices.size() % 2 == 1) indices.push_back(contentFrames);
  std::vector<std::pair<std::int64_t, std::int64_t>> clips;
  for (std::size_t i = 0; i + 1 < indices.size(); i += 2) {
    // Reversed or empty clips would index backwards; they are dropped.
    if (indices[i] < indices[i + 1]) clips.emplace_back(indices[i], indices[i + 1]);
  }
  return clips;
}

}  // namespace susurra
