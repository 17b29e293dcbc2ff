/*
 * Encodes a result to JSON and rebuilds it member by member, because nlohmann::json sorts object
 * keys while ordered_json keeps insertion order. The key lists here therefore fix both the order
 * and the set of members in the file. The whole text is built in memory before writeTextFile is
 * called, so an encoding error leaves the target untouched.
 */
#include "Susurra/writers/WriteJSON.hpp"

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "Susurra/writers/SubtitleFile.hpp"

namespace susurra {
namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// The records encode into sorted objects; the file keeps the members in record order.
Ordered pick(const Json& object, std::initializer_list<const char*> keys) {
  // Copies the listed keys in list order: {"end":2,"start":1} with keys start, end becomes
  // {"start":1,"end":2}. A listed key that is absent is skipped, and a member that is not listed
  // is dropped, so a new record field must be added to its list to reach the file.
  Ordered out = Ordered::object();
  for (const char* key : keys) {
    // Dumping and parsing again converts between the two JSON types. Objects nested inside the
    // value keep their sorted order, so those that need record order are picked separately.
    if (object.contains(key)) out[key] = Ordered::parse(object.at(key).dump());
  }
  return out;
}

Ordered orderedTimings(const Json& timings) {
  return pick(timings, {"pipelineStart",
                        "firstTokenTime",
                        "inputAudioSeconds",
                        "modelLoading",
                        "prewarmLoadTime",
                        "encoderLoadTime",
                        "decoderLoadTime",
                        "encoderSpecializationTime",
                        "decoderSpecializationTime",
                        "tokenizerLoadTime",
                        "audioLoading",
                        "audioProcessing",
                        "logmels",
                        "encoding",
                        "decodingInit",
                        "decodingLoop",
                        "decodingPredictions",
                        "decodingFiltering",
                        "decodingSampling",
                        "decodingFallback",
                        "decodingWindowing",
                        "decodingKvCaching",
                        "decodingWordTimestamps",
                        "decodingNonPrediction",
                        "totalAudioProcessingRuns",
                        "totalLogmelRuns",
                        "totalEncodingRuns",
                        "totalDecodingLoops",
                        "totalKVUpdateRuns",
                        "totalTimestampAlignmentRuns",
                        "totalDecodingFallbacks",
                        "totalDecodingWindows",
                        "fullPipeline"});
}

// "words" is rebuilt by hand because a plain pick would leave the members of each word sorted. It
// is added last, and a segment without the key gets no "words" member.
Ordered orderedSegment(const Json& segment) {
  Ordered out = pick(segment, {"id", "seek", "start", "end", "text", "tokens", "tokenLogProbs", "temperature",
                               "avgLogprob", "compressionRatio", "noSpeechProb"});
  if (segment.contains("words")) {
    Ordered words = Ordered::array();
    for (const auto& word : segment.at("words")) {
      words.push_back(pick(word, {"word", "tokens", "start", "end", "probability"}));
    }
    out["words"] = std::move(words);
  }
  return out;
}

}  // namespace

WriteOutcome WriteJSON::write(const TranscriptionResult& result, const std::string& name,
                              const WriterOptions* /*options*/) {
  std::string text;
  try {
    const Json json = result.toJson();
    Ordered out = Ordered::object();
    // Unlike pick, at() throws when a member is missing, so a result without text, segments,
    // language, timings or seekTime comes back as a failure.
    out["text"] = json.at("text").get<std::string>();
    Ordered segments = Ordered::array();
    for (const auto& segment : json.at("segments")) segments.push_back(orderedSegment(segment));
    out["segments"] = std::move(segments);
    out["language"] = json.at("language").get<std::string>();
    out["timings"] = orderedTimings(json.at("timings"));
    out["seekTime"] = Ordered::parse(json.at("seekTime").dump());
    text = out.dump(2);
  } catch (...) {
    // Nothing is written when the result cannot be encoded.
    return WriteOutcome::failure(std::current_exception());
  }
  // Stays outside the try block because writeTextFile reports its own errors as an outcome.
  return detail::writeTextFile(outputDir(), name + ".json", text);
}

}  // namespace susurra
