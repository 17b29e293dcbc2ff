#include "Rivulet/asr/result/ASRPerformanceMetrics.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace rivulet {
namespace {

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

}  // namespace

std::string ASRPerformanceMetrics::summary() const {
  return "Performance Metrics:\n"
         "- Preprocessor: " +
         format("%.3f", preprocessorTime) + "s\n" + "- Encoder: " + format("%.3f", encoderTime) + "s\n" +
         "- Decoder: " + format("%.3f", decoderTime) + "s\n" +
         "- Total: " + format("%.3f", totalProcessingTime) + "s\n" + "- RTFx: " + format("%.1f", rtfx) +
         "x real-time\n" + "- Peak Memory: " + format("%.1f", peakMemoryMB) + " MB\n" +
         "- GPU Utilization: " + (gpuUtilization ? format("%.1f%%", *gpuUtilization) : std::string("N/A"));
}

void to_json(nlohmann::ordered_json& json, const ASRPerformanceMetrics& metrics) {
  json = nlohmann::ordered_json{{"preprocessorTime", metrics.preprocessorTime},
                                {"encoderTime", metrics.encoderTime},
                                {"decoderTime", metrics.decoderTime},
                                {"totalProcessingTime", metrics.totalProcessingTime},
                                {"rtfx", metrics.rtfx},
                                {"peakMemoryMB", metrics.peakMemoryMB}};
  if (metrics.gpuUtilization) json["gpuUtilization"] = *metrics.gpuUtilization;
}

void from_json(const nlohmann::ordered_json& json, ASRPerformanceMetrics& metrics) {
  metrics.preprocessorTime = json.at("preprocessorTime").get<double>();
  metrics.encoderTime = json.at("encoderTime").get<double>();
  metrics.decoderTime = json.at("decoderTime").get<double>();
  metrics.totalProcessingTime = json.at("totalProcessingTime").get<double>();
  metrics.rtfx = json.at("rtfx").get<float>();
  metrics.peakMemoryMB = json.at("peakMemoryMB").get<float>();
  metrics.gpuUtilization.reset();
  if (const auto found = json.find("gpuUtilization"); found != json.end() && !found->is_null()) {
    metrics.gpuUtilization = found->get<float>();
  }
}

}  // namespace rivulet
