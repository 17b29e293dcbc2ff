// Where a transcription spent its time, how fast it ran and how much memory it took.
// An immutable plain value; the figures come from whoever builds it.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace rivulet {

struct ASRPerformanceMetrics {
  double preprocessorTime = 0;  // seconds
  double encoderTime = 0;
  double decoderTime = 0;
  double totalProcessingTime = 0;
  float rtfx = 0;  // seconds of audio per second of processing
  float peakMemoryMB = 0;
  std::optional<float> gpuUtilization{};  // percent; absent when not measured

  // Eight lines: "Performance Metrics:", "- Preprocessor: 0.012s", ... "- GPU Utilization: N/A".
  std::string summary() const;

  friend bool operator==(const ASRPerformanceMetrics&, const ASRPerformanceMetrics&) = default;
};

// Keys are the field names, in field order; "gpuUtilization" only when present. Reading
// requires the first six (nlohmann::json's errors otherwise) and ignores other keys.
void to_json(nlohmann::ordered_json& json, const ASRPerformanceMetrics& metrics);
void from_json(const nlohmann::ordered_json& json, ASRPerformanceMetrics& metrics);

}  // namespace rivulet
