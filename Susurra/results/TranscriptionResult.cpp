/*
 * Holds the outcome of a transcription in two forms, a plain struct and a class that keeps each
 * field in its own holder, and converts both to and from JSON. The class also gathers words across
 * segments and writes segments and timings to the log. Its methods read the fields through the
 * accessors, one call per field, so a method that needs several fields does not see them as one
 * snapshot if they are changed meanwhile. The two JSON forms differ in how they treat an absent
 * seekTime.
 */
#include "Susurra/results/TranscriptionResult.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Tallow/core/Logging.hpp"

namespace susurra {
namespace {

using Json = nlohmann::json;

// The pattern must take exactly one double. Output beyond 63 characters is cut off by snprintf.
std::string format(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

// The shortest decimal that reads back to the same double, always with a fractional part.
std::string doubleText(double value) {
  char buffer[64];
  // 17 significant digits are enough to restore any finite double, so the loop ends with an exact
  // text at the latest there. 0.1 already stops at one digit.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  std::string text = buffer;
  // A whole number such as 3 becomes "3.0". Text with an exponent stays as it is, and the letter n
  // keeps "inf" and "nan" from getting a fraction.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

Json segmentsJson(const std::vector<TranscriptionSegment>& segments) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  Json list = Json::array();
  for (const auto& segment : segments) list.push_back(segment.toJson());
  return list;
}

std::vector<TranscriptionSegment> segmentsFromJson(const Json& json) {
  std::vector<TranscriptionSegment> segments;
  for (const auto& entry : json) segments.push_back(TranscriptionSegment::fromJson(entry));
  return segments;
}

}  // namespace

Json TranscriptionResultStruct::toJson() const {
  Json json{{"text", text},
            {"segments", segmentsJson(segments)},
            {"language", language},
            {"timings", timings.toJson()}};
  // The key is left out when there is no seek time, whereas TranscriptionResult::toJson writes
  // null.
  if (seekTime) json["seekTime"] = *seekTime;
  return json;
}

// Accepts a missing seekTime as well as a null one; the other four keys are required, since at()
// throws without them.
TranscriptionResultStruct TranscriptionResultStruct::fromJson(const Json& json) {
  TranscriptionResultStruct result{json.at("text").get<std::string>(), segmentsFromJson(json.at("segments")),
                                   json.at("language").get<std::string>(),
                                   TranscriptionTimings::fromJson(json.at("timings")), std::nullopt};
  if (json.contains("seekTime") && !json.at("seekTime").is_null())
    result.seekTime = json.at("seekTime").get<float>();
  return result;
}

TranscriptionResult::TranscriptionResult(std::string text, std::vector<TranscriptionSegment> segments,
                                         std::string language, TranscriptionTimings timings,
                                         std::optional<float> seekTime)
    : text_(std::move(text)),
      segments_(std::move(segments)),
      language_(std::move(language)),
      timings_(timings),
      seekTime_(seekTime) {}

std::string TranscriptionResult::text() const { return text_.get(); }
void TranscriptionResult::setText(std::string value) { text_.set(std::move(value)); }
// Returns a copy, so editing it does not alter the result; changes have to go through setSegments
// or modifySegments.
std::vector<TranscriptionSegment> TranscriptionResult::segments() const { return segments_.get(); }
void TranscriptionResult::setSegments(std::vector<TranscriptionSegment> value) {
  segments_.set(std::move(value));
}
// Use this for edits that depend on the current list. Pairing segments() with setSegments() would
// overwrite anything set between the two calls.
void TranscriptionResult::modifySegments(
    const std::function<void(std::vector<TranscriptionSegment>&)>& change) {
  segments_.modify(change);
}
std::string TranscriptionResult::language() const { return language_.get(); }
void TranscriptionResult::setLanguage(std::string value) { language_.set(std::move(value)); }
TranscriptionTimings TranscriptionResult::timings() const { return timings_.get(); }
void TranscriptionResult::setTimings(TranscriptionTimings value) { timings_.set(value); }
void TranscriptionResult::modifyTimings(const std::function<void(TranscriptionTimings&)>& change) {
  timings_.modify(change);
}
std::optional<float> TranscriptionResult::seekTime() const { return seekTime_.get(); }
void TranscriptionResult::setSeekTime(std::optional<float> value) { seekTime_.set(value); }

// Words are copied in segment order, and a segment without word timings adds nothing.
std::vector<WordTiming> TranscriptionResult::allWords() const {
  std::vector<WordTiming> words;
  for (const auto& segment : segments()) {
    if (segment.words) words.insert(words.end(), segment.words->begin(), segment.words->end());
  }
  return words;
}

void TranscriptionResult::logSegments() const {
  // A single copy is taken so that the size and the indexed entries belong to the same list. A
  // line reads like "[Segment 0] [0.00 --> 2.50] text".
  auto list = segments();
  for (std::size_t i = 0; i < list.size(); ++i) {
    tallow::Logging::debug("[Segment " + std::to_string(i) + "] [" + format("%.2f", list[i].start) + " --> " +
                           format("%.2f", list[i].end) + "] " + list[i].text);
  }
}

// The timings are copied once, so all figures taken from them agree with each other; only the
// token total comes from the segments.
std::string TranscriptionResult::timingsReport() const {
  const TranscriptionTimings t = timings();
  std::size_t totalTokens = 0;
  for (const auto& segment : segments()) totalTokens += segment.tokens.size();
  // The base for the percentages, in milliseconds. Taking the larger value keeps it from dropping
  // below the decoding loop when fullPipeline is smaller: a loop of 4 s and a pipeline of 5 s give
  // 5000.
  const double total = std::max(t.decodingLoop, t.fullPipeline) * 1000;
  auto f = [&](double time, double runs) {
    return tallow::Logging::formatTimeWithPercentage(time, runs, total);
  };
  // Processing time per second of audio, so lower is faster: 5 s spent on 20 s of audio give 0.25,
  // and the inverse printed as the speed factor is 4.
  const double r = t.fullPipeline / t.inputAudioSeconds;
  std::ostringstream out;
  // Windowing is printed without the word timestamp time, which has its own line just above: 1.2
  // with 0.5 of it for timestamps shows 0.7. Tokens per second divides the decoding loops, not the
  // token total, by the pipeline time, so 100 loops in 5 s give 20.00. The time to first token is
  // a difference, which needs firstTokenTime and pipelineStart on the same clock.
  out << "---- Transcription Timings ----\nAudio Load:          " << f(t.audioLoading, 1)
      << "\nAudio Processing:    " << f(t.audioProcessing, t.totalAudioProcessingRuns)
      << "\nMels:                " << f(t.logmels, t.totalLogmelRuns)
      << "\nEncoding:            " << f(t.encoding, t.totalEncodingRuns)
      << "\nMatrices Init:       " << f(t.decodingInit, 1)
      << "\nDecoding:            " << f(t.decodingPredictions, t.totalDecodingLoops)
      << "\nNon-inference:       " << f(t.decodingNonPrediction, t.totalDecodingLoops)
      << "\n- Logit Filtering:   " << f(t.decodingFiltering, t.totalDecodingLoops)
      << "\n- Sampling:          " << f(t.decodingSampling, t.totalDecodingLoops)
      << "\n- Kv Caching:        " << f(t.decodingKvCaching, t.totalKVUpdateRuns)
      << "\n- Word Timestamps:   " << f(t.decodingWordTimestamps, t.totalTimestampAlignmentRuns)
      << "\n- Windowing:         "
      << f(t.decodingWindowing - t.decodingWordTimestamps, t.totalDecodingWindows)
      << "\nFallbacks:           " << f(t.decodingFallback, t.totalDecodingFallbacks)
      << "\nDecoding Full Loop:  " << f(t.decodingLoop, t.totalDecodingLoops)
      << "\n-------------------------------\nModel Load Time:               "
      << format("%.2f", t.modelLoading)
      << " seconds\n- Prewarm:                     " << format("%.2f", t.prewarmLoadTime)
      << " seconds\n- Encoder:                     " << format("%.2f", t.encoderLoadTime)
      << " seconds\n- Decoder:                     " << format("%.2f", t.decoderLoadTime)
      << " seconds\n- Tokenizer:                   " << format("%.2f", t.tokenizerLoadTime)
      << " seconds\nInference Duration (Global):   " << format("%.2f", t.fullPipeline)
      << " seconds\n- Decoding Loop (Avg/window):  "
      << format("%.2f", t.decodingLoop / t.totalAudioProcessingRuns)
      << " seconds\n- Audio Windows:               " << format("%.2f", t.totalAudioProcessingRuns)
      << "\nTime to first token:           " << format("%.2f", t.firstTokenTime - t.pipelineStart)
      << " seconds\nTotal Tokens:                  " << totalTokens
      << "\nTokens per Second:             " << format("%.2f", t.totalDecodingLoops / t.fullPipeline)
      << " tok/s\nReal Time Factor:              " << format("%.3f", r)
      << "\nSpeed Factor:                  " << format("%.3f", 1 / r)
      << "\nFallbacks:                     " << doubleText(t.totalDecodingFallbacks);
  return out.str();
}

void TranscriptionResult::logTimings() const { tallow::Logging::info(timingsReport()); }

Json TranscriptionResult::toJson() const {
  Json json{{"text", text()},
            {"segments", segmentsJson(segments())},
            {"language", language()},
            {"timings", timings().toJson()}};
  auto seek = seekTime();
  // The key is written in either case, because fromJson below requires it.
  json["seekTime"] = seek ? Json(*seek) : Json(nullptr);
  return json;
}

std::shared_ptr<TranscriptionResult> TranscriptionResult::fromJson(const Json& json) {
  // Unlike the struct's reader, this one throws when the key is missing; only an explicit null
  // stands for no seek time.
  const Json& seek = json.at("seekTime");
  std::optional<float> seekTime;
  if (!seek.is_null()) seekTime = seek.get<float>();
  return std::make_shared<TranscriptionResult>(
      json.at("text").get<std::string>(), segmentsFromJson(json.at("segments")),
      json.at("language").get<std::string>(), TranscriptionTimings::fromJson(json.at("timings")), seekTime);
}

}  // namespace susurra
