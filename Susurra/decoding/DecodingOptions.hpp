// Every per-call setting of a Whisper transcription, with its defaults, its JSON form and its
// clip timestamps turned into sample ranges. A plain value; thread-compatible.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace susurra {

enum class DecodingTask { transcribe, translate };
std::string description(DecodingTask task);

enum class ChunkingStrategy { none, vad };
std::string rawValue(ChunkingStrategy strategy);
// Exactly "none" or "vad", case-sensitive.
std::optional<ChunkingStrategy> chunkingStrategyFromRawValue(const std::string& raw);

struct DecodingOptions {
  bool verbose = false;
  DecodingTask task = DecodingTask::transcribe;
  std::optional<std::string> language;
  float temperature = 0.0f;
  float temperatureIncrementOnFallback = 0.2f;
  std::int64_t temperatureFallbackCount = 5;
  std::int64_t sampleLength = 224;
  std::int64_t topK = 5;
  bool usePrefillPrompt = true;
  bool detectLanguage = false;
  bool skipSpecialTokens = false;
  bool withoutTimestamps = false;
  bool wordTimestamps = false;
  std::optional<float> maxInitialTimestamp;
  std::optional<std::int64_t> maxWindowSeek;
  std::vector<float> clipTimestamps;
  float windowClipTime = 1.0f;
  std::optional<std::vector<std::int64_t>> promptTokens;
  std::optional<std::vector<std::int64_t>> prefixTokens;
  bool suppressBlank = false;
  std::vector<std::int64_t> suppressTokens;
  std::optional<float> compressionRatioThreshold = 2.4f;
  std::optional<float> logProbThreshold = -1.0f;
  std::optional<float> firstTokenLogProbThreshold = -1.5f;
  std::optional<float> noSpeechThreshold = 0.6f;
  std::int64_t concurrentWorkerCount = 16;
  std::optional<ChunkingStrategy> chunkingStrategy;

  // The initializer's rule for language detection: absent, it is the opposite of
  // `usePrefillPrompt`; given, it is stored unchanged.
  void applyDetectLanguage(std::optional<bool> given) { detectLanguage = given.value_or(!usePrefillPrompt); }

  // The 17 required keys always, the 10 optional ones only when they hold a value.
  nlohmann::json toJson() const;
  // Throws nlohmann::json::exception (or WhisperError for a bad task object) on a missing
  // required key or a mistyped value; the initializer rules are not applied.
  static DecodingOptions fromJson(const nlohmann::json& json);

  // Clip timestamps as (start, end) sample ranges of content with `contentFrames` samples.
  // Clips are clamped to [0, contentFrames]; a clip that is empty after clamping is dropped.
  std::vector<std::pair<std::int64_t, std::int64_t>> prepareSeekClips(std::int64_t contentFrames) const;
};

}  // namespace susurra
