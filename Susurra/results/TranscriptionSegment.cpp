/*
 * Converts words and segments to JSON and back, and tests a list for a segment with a given start.
 * Writing sends float fields through one finiteness check, so a NaN or infinity stops the
 * conversion with an exception. Reading looks up required keys with at(), which throws when one is
 * missing; only a segment's word list may be absent. Segments leave each word to the word's own
 * conversion, so the two formats nest.
 */
#include "Susurra/results/TranscriptionSegment.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace susurra {
namespace {

using Json = nlohmann::json;

Json finite(float value, const char* key) {
  if (!std::isfinite(value)) {
    // The library writes a non-finite number as null, and get<float>() refuses null on the way
    // back. Throwing here names the bad field while the data is still being written.
    throw Json::type_error::create(302, std::string(key) + " is not a finite number", nullptr);
  }
  return value;
}

}  // namespace

Json WordTiming::toJson() const {
  return Json{{"word", word},
              {"tokens", tokens},
              {"start", finite(start, "start")},
              {"end", finite(end, "end")},
              {"probability", finite(probability, "probability")}};
}

WordTiming WordTiming::fromJson(const Json& json) {
  return WordTiming{json.at("word").get<std::string>(), json.at("tokens").get<std::vector<std::int64_t>>(),
                    json.at("start").get<float>(), json.at("end").get<float>(),
                    json.at("probability").get<float>()};
}

Json TranscriptionSegment::toJson() const {
  Json logProbs = Json::array();
  for (const auto& map : tokenLogProbs) {
    Json object = Json::object();
    // JSON object keys must be strings, so the token id becomes decimal text: {12: -0.5} is
    // written as {"12": -0.5}. fromJson turns the text back with std::stoll.
    for (const auto& [token, value] : map) object[std::to_string(token)] = finite(value, "tokenLogProbs");
    logProbs.push_back(std::move(object));
  }
  Json json{{"id", id},
            {"seek", seek},
            {"start", finite(start, "start")},
            {"end", finite(end, "end")},
            {"text", text},
            {"tokens", tokens},
            {"tokenLogProbs", std::move(logProbs)},
            {"temperature", finite(temperature, "temperature")},
            {"avgLogprob", finite(avgLogprob, "avgLogprob")},
            {"compressionRatio", finite(compressionRatio, "compressionRatio")},
            {"noSpeechProb", finite(noSpeechProb, "noSpeechProb")}};
  if (words) {
    Json list = Json::array();
    for (const auto& word : *words) list.push_back(word.toJson());
    json["words"] = std::move(list);
  }
  return json;
}

TranscriptionSegment TranscriptionSegment::fromJson(const Json& json) {
  TranscriptionSegment s;
  s.id = json.at("id").get<std::int64_t>();
  s.seek = json.at("seek").get<std::int64_t>();
  s.start = json.at("start").get<float>();
  s.end = json.at("end").get<float>();
  s.text = json.at("text").get<std::string>();
  s.tokens = json.at("tokens").get<std::vector<std::int64_t>>();
  for (const auto& object : json.at("tokenLogProbs")) {
    std::map<std::int64_t, float> map;
    for (const auto& [key, value] : object.items()) map[std::stoll(key)] = value.get<float>();
    s.tokenLogProbs.push_back(std::move(map));
  }
  s.temperature = json.at("temperature").get<float>();
  s.avgLogprob = json.at("avgLogprob").get<float>();
  s.compressionRatio = json.at("compressionRatio").get<float>();
  s.noSpeechProb = json.at("noSpeechProb").get<float>();
  // A missing key and an explicit null both leave the words unset, while an empty array gives a
  // list that is present but empty. toJson keeps that difference.
  if (json.contains("words") && !json.at("words").is_null()) {
    std::vector<WordTiming> words;
    for (const auto& word : json.at("words")) words.push_back(WordTiming::fromJson(word));
    s.words = std::move(words);
  }
  return s;
}

bool contains(const std::vector<TranscriptionSegment>& segments, const TranscriptionSegment& segment) {
  // Only the start is compared, by exact float equality; id, text and end play no part. Starts of
  // 1.5 and 1.51 count as different segments.
  return std::any_of(segments.begin(), segments.end(),
                     [&](const TranscriptionSegment& s) { return s.start == segment.start; });
}

}  // namespace susurra
