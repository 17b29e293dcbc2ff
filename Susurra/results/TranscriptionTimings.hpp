// The performance record of one transcription (33 doubles), its derived figures and JSON
// form, with the progress snapshot and the coarse state. Plain values; thread-compatible.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace susurra {

struct TranscriptionTimings {
  double pipelineStart = std::numeric_limits<double>::max();
  double firstTokenTime = std::numeric_limits<double>::max();
  double inputAudioSeconds = 0.001;
  double modelLoading = 0, prewarmLoadTime = 0, encoderLoadTime = 0, decoderLoadTime = 0;
  double encoderSpecializationTime = 0, decoderSpecializationTime = 0, tokenizerLoadTime = 0;
  double audioLoading = 0, audioProcessing = 0, logmels = 0, encoding = 0, decodingInit = 0;
  double decodingLoop = 0, decodingPredictions = 0, decodingFiltering = 0, decodingSampling = 0;
  double decodingFallback = 0, decodingWindowing = 0, decodingKvCaching = 0, decodingWordTimestamps = 0;
  double decodingNonPrediction = 0;
  double totalAudioProcessingRuns = 0, totalLogmelRuns = 0, totalEncodingRuns = 0, totalDecodingLoops = 0;
  double totalKVUpdateRuns = 0, totalTimestampAlignmentRuns = 0, totalDecodingFallbacks = 0;
  double totalDecodingWindows = 0;
  double fullPipeline = 0;

  double tokensPerSecond() const { return totalDecodingLoops / fullPipeline; }
  double realTimeFactor() const { return fullPipeline / inputAudioSeconds; }
  double speedFactor() const { return inputAudioSeconds / fullPipeline; }

  // All 33 keys in field order. Reading requires all 33 as numbers; throws
  // nlohmann::json::exception otherwise.
  nlohmann::json toJson() const;
  static TranscriptionTimings fromJson(const nlohmann::json& json);
};

struct TranscriptionProgress {
  TranscriptionTimings timings;
  std::string text;
  std::vector<std::int64_t> tokens;
  std::optional<float> temperature;
  std::optional<float> avgLogprob;
  std::optional<float> compressionRatio;
  std::int64_t windowId = 0;
};

enum class TranscriptionState { convertingAudio, transcribing, finished };
// "Converting Audio", "Transcribing", "Finished".
std::string description(TranscriptionState state);

}  // namespace susurra
