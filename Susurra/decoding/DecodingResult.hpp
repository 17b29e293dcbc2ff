// Everything known about one decoded window: language, tokens with their log-probabilities,
// text, quality figures, cache, timings and fallback verdict. A plain value;
// thread-compatible.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Susurra/decoding/DecodingCache.hpp"
#include "Susurra/decoding/DecodingFallback.hpp"
#include "Susurra/results/TranscriptionTimings.hpp"

namespace susurra {

struct DecodingResult {
  std::string language;
  std::map<std::string, float> languageProbs;
  std::vector<std::int64_t> tokens;
  std::vector<std::map<std::int64_t, float>> tokenLogProbs;
  std::string text;
  float avgLogProb = 0;
  float noSpeechProb = 0;
  float temperature = 0;
  float compressionRatio = 0;
  std::optional<DecodingCache> cache;
  std::optional<TranscriptionTimings> timings;
  std::optional<DecodingFallback> fallback;

  // A window that yields nothing: empty texts and lists, zero figures, no cache, timings or
  // verdict. A fresh value on every call.
  static DecodingResult emptyResults() { return {}; }
};

}  // namespace susurra
