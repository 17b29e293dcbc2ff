// One delivered transcript, and its line in "history.jsonl". A plain value.
//
// Line format: one compact JSON object, no line feed inside (a line break in the text is
// written as \n), with the keys
//   "id"                 upper-case UUID string (read in either case)
//   "text"               the transcript
//   "date"               seconds since 2001-01-01 UTC, a double kept exactly
//   "app"                {"bundleIdentifier": string, "name": string}; written only when
//                        present, absent or null reads as no app
//   "wordCount"          integer
//   "recordingDuration"  seconds, a double
//   "model"              model id
// Every key but "app" is required; other keys are ignored when reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Quedra/stores/DestinationApp.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra {

struct HistoryEntry {
  platform::Uuid id = platform::Uuid::random();
  std::string text;
  platform::Date date;
  std::optional<DestinationApp> app;
  std::int64_t wordCount = 0;
  double recordingDuration = 0;  // seconds of recorded audio
  std::string model;             // id of the model that transcribed it

  // The line's JSON object without its line feed. Throws quedra::Error when the entry
  // cannot be encoded (text that is not valid UTF-8, a date or duration that is NaN or
  // infinite).
  std::string encode() const;

  // The entry a line holds; nullopt when the line is not such an object (wrong or missing
  // key, wrong type, an "id" that is not a UUID, not JSON at all).
  static std::optional<HistoryEntry> decode(std::string_view line);

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

}  // namespace quedra
