// Adds up the bytes of several transfers of one download and reports a fraction that never
// goes down. Shared by the transfers of one download; thread-safe. The progress handler is
// called with the lock held, so reports arrive one at a time in increasing order; it must
// return quickly and must not call back into this object.
#pragma once

#include <cstdint>
#include <map>

#include "Rivulet/hub/ProgressReporter.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class ConcurrentProgress {
 public:
  // `totalBytes`: the listed sizes summed, negative ones as 0.
  ConcurrentProgress(ProgressReporter reporter, std::int64_t totalBytes, int totalFiles);

  // The byte callback for the transfer of file `fileIndex`; empty when nobody listens.
  ByteProgressCallback liveBytesCallback(int fileIndex);
  // Marks file `fileIndex` finished (whatever its outcome); returns the files finished so far.
  int fileCompleted(int fileIndex, std::int64_t size);

 private:
  void emitLocked(int phaseFiles) QUEDRA_REQUIRES(mutex_);

  platform::Mutex mutex_;
  std::map<int, std::int64_t> inFlightBytes_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t completedBytes_ QUEDRA_GUARDED_BY(mutex_) = 0;
  int completedFiles_ QUEDRA_GUARDED_BY(mutex_) = 0;
  double maxFraction_ QUEDRA_GUARDED_BY(mutex_) = 0.0;
  const ProgressReporter reporter_;
  const std::int64_t totalBytes_;
  const int totalFiles_;
};

}  // namespace rivulet
