/*
 * Copies a result with rescored text and converts results to and from JSON. One table pairs each
 * key with its member and drives both directions, so a field added there is written and read
 * alike.
 */
#include "Rivulet/asr/result/ASRResult.hpp"

#include <tuple>

#include "Rivulet/core/JsonFields.hpp"

namespace rivulet {
namespace {

// The four figures always, then the optional parts, each only when present.
constexpr std::tuple kFields{detail::field("text", &ASRResult::text),
                             detail::field("confidence", &ASRResult::confidence),
                             detail::field("duration", &ASRResult::duration),
                             detail::field("processingTime", &ASRResult::processingTime),
                             detail::field("tokenTimings", &ASRResult::tokenTimings),
                             detail::field("performanceMetrics", &ASRResult::performanceMetrics),
                             detail::field("ctcDetectedTerms", &ASRResult::ctcDetectedTerms),
                             detail::field("ctcAppliedTerms", &ASRResult::ctcAppliedTerms)};

}  // namespace

// An absent list clears the copy's terms instead of keeping the earlier ones. Token timings and
// confidence carry over, so they still describe the text before rescoring.
ASRResult ASRResult::withRescoring(std::string text, std::optional<std::vector<std::string>> detected,
                                   std::optional<std::vector<std::string>> applied) const {
  ASRResult copy = *this;
  copy.text = std::move(text);
  copy.ctcDetectedTerms = std::move(detected);
  copy.ctcAppliedTerms = std::move(applied);
  return copy;
}

void to_json(nlohmann::ordered_json& json, const ASRResult& result) {
  detail::writeFields(json, result, kFields);
}

// Uses the same table as writing, so a changed key also stops older JSON from being read under its
// former name.
void from_json(const nlohmann::ordered_json& json, ASRResult& result) {
  detail::readFields(json, result, kFields);
}

}  // namespace rivulet
