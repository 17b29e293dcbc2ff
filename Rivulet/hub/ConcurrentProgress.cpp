/*
 * Sums the last reported bytes of running transfers and the sizes of finished ones into one
 * weighted fraction, recomputed under the lock when either changes. The per-file callbacks point
 * back at this object, so it must outlive them.
 */
#include "Rivulet/hub/ConcurrentProgress.hpp"

#include <algorithm>

#include "platform/core/Mutex.hpp"

namespace rivulet {

ConcurrentProgress::ConcurrentProgress(ProgressReporter reporter, std::int64_t totalBytes, int totalFiles)
    : reporter_(std::move(reporter)), totalBytes_(totalBytes), totalFiles_(totalFiles) {}

ByteProgressCallback ConcurrentProgress::liveBytesCallback(int fileIndex) {
  if (!reporter_.handler) return {};
  return [this, fileIndex](std::int64_t written, std::int64_t) {
    if (totalBytes_ < 1) return;
    platform::MutexLock lock(mutex_);
    // `written` replaces the file's earlier count: reports of 100 and then 250 bytes count as 250,
    // not 350.
    inFlightBytes_[fileIndex] = written;
    emitLocked(completedFiles_);
  };
}

int ConcurrentProgress::fileCompleted(int fileIndex, std::int64_t size) {
  platform::MutexLock lock(mutex_);
  // Dropped before the size is added, or the file's bytes would count twice.
  inFlightBytes_.erase(fileIndex);
  completedBytes_ += std::max<std::int64_t>(size, 0);
  ++completedFiles_;
  emitLocked(completedFiles_);
  return completedFiles_;
}

void ConcurrentProgress::emitLocked(int phaseFiles) {
  std::int64_t inFlight = 0;
  for (const auto& [index, bytes] : inFlightBytes_) inFlight += bytes;
  const double candidate = reporter_.downloadPhaseWeight *
                           completionRatio(phaseFiles, completedBytes_ + inFlight, totalBytes_, totalFiles_);
  maxFraction_ = std::max(maxFraction_, candidate);
  if (reporter_.handler) {
    reporter_.handler(DownloadProgress{maxFraction_, DownloadPhase::downloading(phaseFiles, totalFiles_)});
  }
}

}  // namespace rivulet
