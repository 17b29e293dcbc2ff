// What a download or load operation reports to its progress callback. Plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace rivulet {

struct DownloadPhase {
  // converting: the model converter makes a set from a fetched public checkpoint.
  enum class Kind { listing, downloading, converting, compiling };

  Kind kind = Kind::listing;
  int completedFiles = 0;  // downloading
  int totalFiles = 0;      // downloading
  std::string modelName;   // compiling; empty marks the end of that phase
  // downloading, where the sizes are known (a checkpoint's fetch); 0 otherwise. The total
  // counts the files whose size is known so far.
  std::int64_t bytesDone = 0;
  std::int64_t bytesTotal = 0;
  double converted = 0.0;  // converting: the conversion's own fraction, 0.0 to 1.0

  static DownloadPhase listing() { return {}; }
  static DownloadPhase downloading(int completedFiles, int totalFiles) {
    return {Kind::downloading, completedFiles, totalFiles, {}};
  }
  static DownloadPhase downloadingBytes(std::int64_t bytesDone, std::int64_t bytesTotal) {
    return {Kind::downloading, 0, 1, {}, bytesDone, bytesTotal};
  }
  static DownloadPhase converting(double converted) { return {Kind::converting, 0, 0, {}, 0, 0, converted}; }
  static DownloadPhase compiling(std::string modelName) {
    return {Kind::compiling, 0, 0, std::move(modelName)};
  }
  friend bool operator==(const DownloadPhase&, const DownloadPhase&) = default;
};

struct DownloadProgress {
  // Completion of the whole operation, 0.0 to 1.0.
  double fractionCompleted = 0.0;
  DownloadPhase phase;
  // Nothing has arrived from the server for DownloadConfig::silenceNotice seconds; the download
  // goes on trying. Screens say platform::kNothingArrivesText. The next report of bytes is
  // without it.
  bool serverSilent = false;
  friend bool operator==(const DownloadProgress&, const DownloadProgress&) = default;
};

// May be called from any thread, and from several at once.
using ProgressHandler = std::function<void(const DownloadProgress&)>;

}  // namespace rivulet
