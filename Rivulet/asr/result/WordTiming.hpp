// One word with its place in the audio, and the grouping of token timings into words.
// Plain immutable values; the function is pure and safe from any thread.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "Rivulet/asr/result/TokenTiming.hpp"

namespace rivulet {

struct WordTiming {
  std::string word;
  double startTime = 0;  // seconds
  double endTime = 0;

  friend bool operator==(const WordTiming&, const WordTiming&) = default;
};

// {"word", "startTime", "endTime"}, all required when reading; unknown keys are ignored.
void to_json(nlohmann::ordered_json& json, const WordTiming& timing);
void from_json(const nlohmann::ordered_json& json, WordTiming& timing);

// Groups token pieces into words. A piece starting with U+2581 or a space opens a word
// (that one mark is dropped); any other piece continues the current word and moves its
// end. Empty, "<blank>" and "<pad>" pieces are skipped entirely. A word is trimmed of
// spaces and tabs and dropped when nothing is left. Times are never adjusted.
std::vector<WordTiming> buildWordTimings(const std::vector<TokenTiming>& tokenTimings);

}  // namespace rivulet
