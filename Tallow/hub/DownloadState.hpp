// What one file transfer is doing: not started, downloading (fraction, optional bytes per
// second), completed (the file's path) or failed (the error). Value; copyable between
// threads.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>

namespace tallow {

struct DownloadState {
  enum class Kind { notStarted, downloading, completed, failed };
  Kind kind = Kind::notStarted;
  double progress = 0;
  std::optional<double> speed;
  std::filesystem::path file;
  std::exception_ptr error;

  static DownloadState notStarted() { return {}; }
  static DownloadState downloading(double progress, std::optional<double> speed) {
    return {Kind::downloading, progress, speed, {}, nullptr};
  }
  static DownloadState completed(std::filesystem::path file) {
    return {Kind::completed, 1, std::nullopt, std::move(file), nullptr};
  }
  static DownloadState failed(std::exception_ptr error) { return {Kind::failed, 0, std::nullopt, {}, error}; }
  bool isTerminal() const { return kind == Kind::completed || kind == Kind::failed; }
};

}  // namespace tallow
