// The StatsStorage over one file, "stats.json" in the application's data folder, always
// written whole and atomically with owner-only permissions. Thread-compatible.
#pragma once

#include <filesystem>

#include "Quedra/stores/StatsStorage.hpp"

namespace quedra {

class FileStatsStorage final : public StatsStorage {
 public:
  explicit FileStatsStorage(std::filesystem::path url) : url_(std::move(url)) {}

  // $XDG_DATA_HOME/Quedra/stats.json.
  static std::filesystem::path productionURL();

  const std::filesystem::path& url() const { return url_; }

  // Sweeps stale temporaries first. A missing file is nullopt; nothing is created.
  // Throws platform::PosixError when the file exists but cannot be read.
  std::optional<std::string> load() override;
  // OwnerOnlyFile::replace.
  void replace(std::string_view data) override;
  // Renames the file to "stats.json.damaged-<UUID>" beside it; nullopt when that failed.
  std::optional<std::filesystem::path> setAside() override;

 private:
  std::filesystem::path url_;
};

}  // namespace quedra
