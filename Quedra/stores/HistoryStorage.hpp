// Where a HistoryStore keeps its bytes: JSON Lines, one encoded entry per line, oldest
// first. Implementations are used from one thread (the main thread in the application).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quedra {

class HistoryStorage {
 public:
  virtual ~HistoryStorage() = default;

  // Every stored byte; nullopt when nothing is stored. Throws when the bytes exist but
  // cannot be read.
  virtual std::optional<std::string> load() = 0;
  // Adds one encoded entry (no line feed in it) as a new line. Throws on failure.
  virtual void append(std::string_view record) = 0;
  // Makes the stored bytes exactly `data`. Throws on failure, the old bytes then stay.
  virtual void replace(std::string_view data) = 0;
};

}  // namespace quedra
