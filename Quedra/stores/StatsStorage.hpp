// Where a StatsStore keeps its one document. Implementations are used from one thread
// (the main thread in the application).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quedra {

class StatsStorage {
 public:
  virtual ~StatsStorage() = default;

  // The stored bytes; nullopt when nothing is stored. Throws when they cannot be read.
  virtual std::optional<std::string> load() = 0;
  // Makes the stored bytes exactly `data`. Throws on failure, the old bytes then stay.
  virtual void replace(std::string_view data) = 0;
  // Moves damaged stored bytes out of the way, kept for the user, so that a new document
  // can start: where they are now, or nullopt when they stay in place (this storage cannot
  // move them, or moving failed).
  virtual std::optional<std::filesystem::path> setAside() { return std::nullopt; }
};

}  // namespace quedra
