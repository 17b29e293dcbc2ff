/*
 * Computes the finished fraction of a download from byte counts, or from file counts when no sizes
 * are known, and scales live byte reports by the weight of the download phase.
 */
#include "Rivulet/hub/ProgressReporter.hpp"

#include <algorithm>

namespace rivulet {

double completionRatio(int finishedFiles, std::int64_t bytes, std::int64_t totalBytes, int totalFiles) {
  if (totalFiles < 1) return 1.0;
  // Without sizes, 3 of 4 files give 0.75; with sizes, 50 of 200 bytes give 0.25 whatever the file
  // count.
  const double ratio = totalBytes < 1 ? static_cast<double>(finishedFiles) / totalFiles
                                      : static_cast<double>(bytes) / static_cast<double>(totalBytes);
  return std::min(ratio, 1.0);
}

ByteProgressCallback ProgressReporter::liveBytesCallback(std::int64_t baseBytes, std::int64_t totalBytes,
                                                         int fileIndex, int totalFiles) const {
  if (!handler) return {};
  return [handler = handler, weight = downloadPhaseWeight, baseBytes, totalBytes, fileIndex, totalFiles](
             std::int64_t written, std::int64_t) {
    if (totalBytes < 1) return;
    // With baseBytes 100, written 50, totalBytes 300 and weight 0.5, the report is 0.25.
    const std::int64_t done = baseBytes + written;
    const double ratio =
        totalFiles < 1 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(totalBytes));
    handler(DownloadProgress{weight * ratio, DownloadPhase::downloading(fileIndex, totalFiles)});
  };
}

}  // namespace rivulet
