// One local calendar day's usage counters. A plain value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quedra {

struct StatsDay {
  std::string day;  // "YYYY-MM-DD" (see StatsDayKey)
  std::int64_t words = 0;
  double recordingSeconds = 0;
  std::int64_t dictations = 0;
  // Receiving applications, each once; the store keeps the list in ascending order.
  std::vector<std::string> appBundleIdentifiers;

  friend bool operator==(const StatsDay&, const StatsDay&) = default;
};

}  // namespace quedra
