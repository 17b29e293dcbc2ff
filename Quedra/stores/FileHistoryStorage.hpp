// The HistoryStorage over one file, "history.jsonl" in the application's data folder.
// Thread-compatible; the store that owns it is the file's only writer.
#pragma once

#include <filesystem>

#include "Quedra/stores/HistoryStorage.hpp"

namespace quedra {

class FileHistoryStorage final : public HistoryStorage {
 public:
  explicit FileHistoryStorage(std::filesystem::path url) : url_(std::move(url)) {}

  // $XDG_DATA_HOME/Quedra/history.jsonl.
  static std::filesystem::path productionURL();

  const std::filesystem::path& url() const { return url_; }

  // Sweeps stale temporaries first. A missing file is nullopt; nothing is created.
  // Throws platform::PosixError when the file exists but cannot be read.
  std::optional<std::string> load() override;

  // Creates the folder (0700) and the file (0600) when missing, then adds the record and a
  // line feed with one write at the end. When the last byte on file is not a line feed
  // (a crash tore an earlier append), a line feed goes first so the torn line stays on its
  // own. A write that fails part way (a full disk) is cut off again, leaving the file as
  // it was. Not flushed to the device. Throws platform::PosixError.
  void append(std::string_view record) override;

  // Replaces the whole file atomically (OwnerOnlyFile::replace).
  void replace(std::string_view data) override;

 private:
  std::filesystem::path url_;
};

}  // namespace quedra
