/*
 * Renders the metrics as readable text and converts them to and from JSON. GPU utilization is the
 * one optional figure: the text shows "N/A" for it, while the JSON leaves its key out.
 */
#include "Rivulet/asr/result/ASRPerformanceMetrics.hpp"

#include <nlohmann/json.hpp>

#include "Rivulet/core/DecimalText.hpp"

namespace rivulet {

// Times get three decimals, the other figures one. The last line has no newline, so a caller that
// appends text must add its own.
std::string ASRPerformanceMetrics::summary() const {
  return "Performance Metrics:\n"
         "- Preprocessor: " +
         fixedDecimals(preprocessorTime, 3) + "s\n" + "- Encoder: " + fixedDecimals(encoderTime, 3) + "s\n" +
         "- Decoder: " + fixedDecimals(decoderTime, 3) + "s\n" +
         "- Total: " + fixedDecimals(totalProcessingTime, 3) + "s\n" + "- RTFx: " + fixedDecimals(rtfx, 1) +
         "x real-time\n" + "- Peak Memory: " + fixedDecimals(peakMemoryMB, 1) + " MB\n" +
         "- GPU Utilization: " +
         (gpuUtilization ? fixedDecimals(*gpuUtilization, 1) + "%" : std::string("N/A"));
}

// Replaces whatever the target held; the ordered type keeps the keys as listed.
void to_json(nlohmann::ordered_json& json, const ASRPerformanceMetrics& metrics) {
  json = nlohmann::ordered_json{{"preprocessorTime", metrics.preprocessorTime},
                                {"encoderTime", metrics.encoderTime},
                                {"decoderTime", metrics.decoderTime},
                                {"totalProcessingTime", metrics.totalProcessingTime},
                                {"rtfx", metrics.rtfx},
                                {"peakMemoryMB", metrics.peakMemoryMB}};
  if (metrics.gpuUtilization) json["gpuUtilization"] = *metrics.gpuUtilization;
}

// Fields are assigned one at a time, so a missing or mistyped key throws with the earlier fields
// already overwritten.
void from_json(const nlohmann::ordered_json& json, ASRPerformanceMetrics& metrics) {
  metrics.preprocessorTime = json.at("preprocessorTime").get<double>();
  metrics.encoderTime = json.at("encoderTime").get<double>();
  metrics.decoderTime = json.at("decoderTime").get<double>();
  metrics.totalProcessingTime = json.at("totalProcessingTime").get<double>();
  metrics.rtfx = json.at("rtfx").get<float>();
  metrics.peakMemoryMB = json.at("peakMemoryMB").get<float>();
  // Clears the old figure first; otherwise a reused object would keep it when the key is missing
  // or null.
  metrics.gpuUtilization.reset();
  if (const auto found = json.find("gpuUtilization"); found != json.end() && !found->is_null()) {
    metrics.gpuUtilization = found->get<float>();
  }
}

}  // namespace rivulet
