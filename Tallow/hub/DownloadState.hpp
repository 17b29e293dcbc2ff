// What one file transfer is doing: not started, downloading (fraction, optional bytes per
// second, or that its server has sent nothing for a while), completed (the file's path) or failed (the
// error). Value; copyable between threads.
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
  // downloading: nothing has arrived for platform::kSilenceNoticeSeconds; the transfer goes
  // on trying.
  bool serverSilent = false;

  static DownloadState notStarted() { return {}; }
  static DownloadState downloading(double progress, std::optional<double> speed) {
    return {Kind::downloading, progress, speed, {}, nullptr};
  }
  static DownloadState completed(std::filesystem::path file) {
    return {Kind::completed, 1, std::nullopt, std::move(file), nullptr};
  }
  static DownloadState failed(std::exception_ptr error) { return {Kind::failed, 0, std::nullopt, {}, error}; }
  static DownloadState silent(double progress) {
    return {Kind::downloading, progress, std::nullopt, {}, nullptr, true};
  }
  bool isTerminal() const { return kind == Kind::completed || kind == Kind::failed; }
};

}  // namespace tallow
