// A word with its timing, and a decoded segment with its words, each with its JSON form.
// Plain values; thread-compatible.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace susurra {

struct WordTiming {
  std::string word;
  std::vector<std::int64_t> tokens;
  float start = 0;
  float end = 0;
  float probability = 0;

  float duration() const { return end - start; }
  bool operator==(const WordTiming&) const = default;
  nlohmann::json toJson() const;
  static WordTiming fromJson(const nlohmann::json& json);  // throws nlohmann::json::exception
};

struct TranscriptionSegment {
  std::int64_t id = 0;
  std::int64_t seek = 0;
  float start = 0;
  float end = 0;
  std::string text;
  std::vector<std::int64_t> tokens;
  std::vector<std::map<std::int64_t, float>> tokenLogProbs;
  float temperature = 0;
  float avgLogprob = 0;
  float compressionRatio = 0;
  float noSpeechProb = 0;
  std::optional<std::vector<WordTiming>> words;

  float duration() const { return end - start; }
  bool operator==(const TranscriptionSegment&) const = default;
  // "words" is left out when absent. A non-finite float throws nlohmann::json::exception.
  nlohmann::json toJson() const;
  static TranscriptionSegment fromJson(const nlohmann::json& json);  // throws nlohmann::json::exception
};

// True when any segment's start equals the given segment's start.
bool contains(const std::vector<TranscriptionSegment>& segments, const TranscriptionSegment& segment);

}  // namespace susurra
