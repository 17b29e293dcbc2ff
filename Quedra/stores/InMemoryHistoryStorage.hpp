// A HistoryStorage in a byte buffer, for runs that must not touch the user's files.
// Thread-compatible. Never throws.
#pragma once

#include "Quedra/stores/HistoryStorage.hpp"

namespace quedra {

class InMemoryHistoryStorage final : public HistoryStorage {
 public:
  std::string data;  // starts empty

  // nullopt while `data` is empty.
  std::optional<std::string> load() override {
    if (data.empty()) return std::nullopt;
    return data;
  }
  // Adds the record and a line feed; never a leading line feed.
  void append(std::string_view record) override {
    data.append(record);
    data += '\n';
  }
  void replace(std::string_view bytes) override { data.assign(bytes); }
};

}  // namespace quedra
