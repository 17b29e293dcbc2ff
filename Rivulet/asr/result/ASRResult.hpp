// The result of one transcription: text, confidence, timings and optional figures. A plain
// immutable value; copies are independent and may cross threads freely.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/asr/result/ASRPerformanceMetrics.hpp"
#include "Rivulet/asr/result/TokenTiming.hpp"

namespace rivulet {

struct ASRResult {
  std::string text{};
  float confidence = 0;
  double duration = 0;                                     // seconds of audio transcribed
  double processingTime = 0;                               // wall-clock seconds the transcription took
  std::optional<std::vector<TokenTiming>> tokenTimings{};  // one per emitted token, in order
  std::optional<ASRPerformanceMetrics> performanceMetrics{};
  std::optional<std::vector<std::string>> ctcDetectedTerms{};  // found by keyword spotting
  std::optional<std::vector<std::string>> ctcAppliedTerms{};   // applied to `text` by rescoring

  // Seconds of audio per second of processing, in single precision, unguarded: +inf for a
  // positive duration processed in no time, NaN when both are 0.
  float rtfx() const { return static_cast<float>(duration) / static_cast<float>(processingTime); }

  // A copy with this text and these terms; everything else (timings included) unchanged.
  ASRResult withRescoring(std::string text, std::optional<std::vector<std::string>> detected,
                          std::optional<std::vector<std::string>> applied) const;

  friend bool operator==(const ASRResult&, const ASRResult&) = default;
};

// "text", "confidence", "duration", "processingTime" always (and required when reading);
// "tokenTimings", "performanceMetrics", "ctcDetectedTerms", "ctcAppliedTerms" only when
// present (a missing key or null reads as absent). rtfx is not written; unknown keys are
// ignored. Reading throws nlohmann::json's errors.
void to_json(nlohmann::ordered_json& json, const ASRResult& result);
void from_json(const nlohmann::ordered_json& json, ASRResult& result);

}  // namespace rivulet
