#include "Rivulet/asr/result/ASRResult.hpp"

#include "Rivulet/core/JsonFields.hpp"

namespace rivulet {
namespace {

std::vector<std::string> readStrings(const nlohmann::ordered_json& json, const char* key) {
  const auto& value = json.at(key);
  detail::requireKind(value.is_array(), value, key, "an array");
  std::vector<std::string> strings;
  for (const auto& element : value) {
    detail::requireKind(element.is_string(), element, key, "an array of strings");
    strings.push_back(element.get<std::string>());
  }
  return strings;
}

}  // namespace

ASRResult ASRResult::withRescoring(std::string text, std::optional<std::vector<std::string>> detected,
                                   std::optional<std::vector<std::string>> applied) const {
  ASRResult copy = *this;
  copy.text = std::move(text);
  copy.ctcDetectedTerms = std::move(detected);
  copy.ctcAppliedTerms = std::move(applied);
  return copy;
}

void to_json(nlohmann::ordered_json& json, const ASRResult& result) {
  json = nlohmann::ordered_json::object();
  json["text"] = result.text;
  json["confidence"] = result.confidence;
  json["duration"] = result.duration;
  json["processingTime"] = result.processingTime;
  if (result.tokenTimings) json["tokenTimings"] = *result.tokenTimings;
  if (result.performanceMetrics) json["performanceMetrics"] = *result.performanceMetrics;
  if (result.ctcDetectedTerms) json["ctcDetectedTerms"] = *result.ctcDetectedTerms;
  if (result.ctcAppliedTerms) json["ctcAppliedTerms"] = *result.ctcAppliedTerms;
}

void from_json(const nlohmann::ordered_json& json, ASRResult& result) {
  result.text = detail::readString(json, "text");
  result.confidence = static_cast<float>(detail::readNumber(json, "confidence"));
  result.duration = detail::readNumber(json, "duration");
  result.processingTime = detail::readNumber(json, "processingTime");
  result.tokenTimings.reset();
  if (detail::hasValue(json, "tokenTimings")) {
    const auto& timings = json.at("tokenTimings");
    detail::requireKind(timings.is_array(), timings, "tokenTimings", "an array");
    result.tokenTimings = timings.get<std::vector<TokenTiming>>();
  }
  result.performanceMetrics.reset();
  if (detail::hasValue(json, "performanceMetrics")) {
    result.performanceMetrics = json.at("performanceMetrics").get<ASRPerformanceMetrics>();
  }
  result.ctcDetectedTerms.reset();
  if (detail::hasValue(json, "ctcDetectedTerms"))
    result.ctcDetectedTerms = readStrings(json, "ctcDetectedTerms");
  result.ctcAppliedTerms.reset();
  if (detail::hasValue(json, "ctcAppliedTerms"))
    result.ctcAppliedTerms = readStrings(json, "ctcAppliedTerms");
}

}  // namespace rivulet
