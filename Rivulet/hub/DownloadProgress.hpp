// What a download or load operation reports to its progress callback. Plain values.
#pragma once

#include <functional>
#include <string>

namespace rivulet {

struct DownloadPhase {
  enum class Kind { listing, downloading, compiling };

  Kind kind = Kind::listing;
  int completedFiles = 0;  // downloading
  int totalFiles = 0;      // downloading
  std::string modelName;   // compiling; empty marks the end of that phase

  static DownloadPhase listing() { return {}; }
  static DownloadPhase downloading(int completedFiles, int totalFiles) {
    return {Kind::downloading, completedFiles, totalFiles, {}};
  }
  static DownloadPhase compiling(std::string modelName) {
    return {Kind::compiling, 0, 0, std::move(modelName)};
  }
  friend bool operator==(const DownloadPhase&, const DownloadPhase&) = default;
};

struct DownloadProgress {
  // Completion of the whole operation, 0.0 to 1.0.
  double fractionCompleted = 0.0;
  DownloadPhase phase;
  friend bool operator==(const DownloadProgress&, const DownloadProgress&) = default;
};

// May be called from any thread, and from several at once.
using ProgressHandler = std::function<void(const DownloadProgress&)>;

}  // namespace rivulet
