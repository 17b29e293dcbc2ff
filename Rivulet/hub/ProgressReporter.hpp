// Turns byte counts of the one-file-at-a-time download into progress reports. An immutable
// value; its callbacks keep no state and may run on any thread.
#pragma once

#include <cstdint>
#include <functional>

#include "Rivulet/hub/DownloadProgress.hpp"

namespace rivulet {

// (bytes written so far, expected total); the expected total may be -1.
using ByteProgressCallback = std::function<void(std::int64_t written, std::int64_t expected)>;

// The share of finished work: F/N when no sizes are known, else B/T, at most 1.0; 1.0 when
// there are no files.
double completionRatio(int finishedFiles, std::int64_t bytes, std::int64_t totalBytes, int totalFiles);

struct ProgressReporter {
  ProgressHandler handler;
  // The fraction reached when the download phase is complete (0.5 or 1.0).
  double downloadPhaseWeight = 1.0;

  // The byte callback for file `fileIndex`, reporting (baseBytes + written) / totalBytes
  // with the phase downloading(fileIndex, totalFiles). Empty when nobody listens. Reports
  // nothing when totalBytes is below 1.
  ByteProgressCallback liveBytesCallback(std::int64_t baseBytes, std::int64_t totalBytes, int fileIndex,
                                         int totalFiles) const;
};

}  // namespace rivulet
