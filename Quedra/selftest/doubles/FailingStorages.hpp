// Storages that refuse, for the checks of what the stores and the controller do when the
// History or Stats file cannot be read or written. Every error carries a fixed "Injected ..."
// message, so a leaked one is easy to recognize. Main thread only.
#pragma once

#include "Quedra/core/Error.hpp"
#include "Quedra/stores/HistoryStorage.hpp"
#include "Quedra/stores/StatsStorage.hpp"

namespace quedra::selftest {

// Reads and writes all fail.
class FailingHistoryStorage final : public HistoryStorage {
 public:
  std::optional<std::string> load() override { throw Error("Injected History read failure"); }
  void append(std::string_view) override { throw Error("Injected History write failure"); }
  void replace(std::string_view) override { throw Error("Injected History write failure"); }
};

// Reads and writes all fail.
class FailingStatsStorage final : public StatsStorage {
 public:
  std::optional<std::string> load() override { throw Error("Injected Stats read failure"); }
  void replace(std::string_view) override { throw Error("Injected Stats write failure"); }
};

// Reads as empty; every write fails.
class ThrowingStatsStorage final : public StatsStorage {
 public:
  std::optional<std::string> load() override { return std::nullopt; }
  void replace(std::string_view) override { throw Error("Injected Stats write failure"); }
};

}  // namespace quedra::selftest
