/*
 * Converts the timing record to and from JSON through one shared list of key and field pairs, so
 * writing and reading use the same names. Derived figures such as the speed factor are not stored,
 * since they follow from the fields. It also gives the display text of each state.
 */
#include "Susurra/results/TranscriptionTimings.hpp"

#include <nlohmann/json.hpp>
#include <utility>

namespace susurra {
namespace {

// Timings is a template parameter so that the list serves both a const record, when writing, and a
// mutable one whose fields the visitor assigns. A field added to the struct but not here is
// silently left out of the JSON; once added here, its key becomes mandatory for reading.
template <typename Timings, typename Visit>
void visitFields(Timings& t, Visit&& visit) {
  visit("pipelineStart", t.pipelineStart);
  visit("firstTokenTime", t.firstTokenTime);
  visit("inputAudioSeconds", t.inputAudioSeconds);
  visit("modelLoading", t.modelLoading);
  visit("prewarmLoadTime", t.prewarmLoadTime);
  visit("encoderLoadTime", t.encoderLoadTime);
  visit("decoderLoadTime", t.decoderLoadTime);
  visit("encoderSpecializationTime", t.encoderSpecializationTime);
  visit("decoderSpecializationTime", t.decoderSpecializationTime);
  visit("tokenizerLoadTime", t.tokenizerLoadTime);
  visit("audioLoading", t.audioLoading);
  visit("audioProcessing", t.audioProcessing);
  visit("logmels", t.logmels);
  visit("encoding", t.encoding);
  visit("decodingInit", t.decodingInit);
  visit("decodingLoop", t.decodingLoop);
  visit("decodingPredictions", t.decodingPredictions);
  visit("decodingFiltering", t.decodingFiltering);
  visit("decodingSampling", t.decodingSampling);
  visit("decodingFallback", t.decodingFallback);
  visit("decodingWindowing", t.decodingWindowing);
  visit("decodingKvCaching", t.decodingKvCaching);
  visit("decodingWordTimestamps", t.decodingWordTimestamps);
  visit("decodingNonPrediction", t.decodingNonPrediction);
  visit("totalAudioProcessingRuns", t.totalAudioProcessingRuns);
  visit("totalLogmelRuns", t.totalLogmelRuns);
  visit("totalEncodingRuns", t.totalEncodingRuns);
  visit("totalDecodingLoops", t.totalDecodingLoops);
  visit("totalKVUpdateRuns", t.totalKVUpdateRuns);
  visit("totalTimestampAlignmentRuns", t.totalTimestampAlignmentRuns);
  visit("totalDecodingFallbacks", t.totalDecodingFallbacks);
  visit("totalDecodingWindows", t.totalDecodingWindows);
  visit("fullPipeline", t.fullPipeline);
}

}  // namespace

nlohmann::json TranscriptionTimings::toJson() const {
  nlohmann::ordered_json json;
  visitFields(*this, [&](const char* key, double value) { json[key] = value; });
  return nlohmann::json::parse(json.dump());
}

TranscriptionTimings TranscriptionTimings::fromJson(const nlohmann::json& json) {
  TranscriptionTimings timings;
  visitFields(timings, [&](const char* key, double& value) {
    const auto& entry = json.at(key);
    // A missing key has already thrown in at(). This check adds the key's name to the error for a
    // wrong type; integers pass, so 3 is read as 3.0.
    if (!entry.is_number())
      throw nlohmann::json::type_error::create(302, std::string(key) + " must be a number", &json);
    value = entry.get<double>();
  });
  return timings;
}

std::string description(TranscriptionState state) {
  switch (state) {
    case TranscriptionState::convertingAudio:
      return "Converting Audio";
    case TranscriptionState::transcribing:
      return "Transcribing";
    case TranscriptionState::finished:
      return "Finished";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast. Having no default
  // case lets compilers warn when a new state is not handled.
  return "";
}

}  // namespace susurra
