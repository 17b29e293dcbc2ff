// A StatsStorage in memory, for runs that must not touch the user's files.
// Thread-compatible. Never throws.
#pragma once

#include "Quedra/stores/StatsStorage.hpp"

namespace quedra {

class InMemoryStatsStorage final : public StatsStorage {
 public:
  std::optional<std::string> data;  // absent until the first replace

  std::optional<std::string> load() override { return data; }
  void replace(std::string_view bytes) override { data = std::string(bytes); }
};

}  // namespace quedra
