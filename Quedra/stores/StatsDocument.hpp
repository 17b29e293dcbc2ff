// The usage statistics as stored in "stats.json". A plain value.
//
// Format: one compact JSON object {"version": 1, "days": [day, ...]}, each day
// {"day": "YYYY-MM-DD", "words": integer, "recordingSeconds": number, "dictations":
// integer, "appBundleIdentifiers": [string, ...]}. Every key is required; other keys are
// ignored when reading. Only counts and bundle identifiers are stored, never text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quedra/stores/StatsDay.hpp"

namespace quedra {

struct StatsDocument {
  // The only version this application writes and accepts.
  static constexpr std::int64_t kCurrentVersion = 1;

  std::int64_t version = kCurrentVersion;
  std::vector<StatsDay> days;

  // Compact JSON. Throws quedra::Error when a text is not valid UTF-8 or a number of
  // seconds is NaN or infinite.
  std::string encode() const;
  // The document the bytes hold, whatever its version; nullopt when they do not decode.
  static std::optional<StatsDocument> decode(std::string_view bytes);

  friend bool operator==(const StatsDocument&, const StatsDocument&) = default;
};

}  // namespace quedra
