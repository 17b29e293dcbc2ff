// Publishes the progress of one transcription at a time as a stream of values from 0 to 1.
//
// A session starts with `ensureSession` (which pushes 0.0), takes reports clamped to
// [0, 1], and ends with `finishSession` (1.0, then the normal end) or `failSession` (the
// error, no 1.0). Thread-safe: operations run one at a time.
#pragma once

#include <exception>
#include <optional>

#include "Rivulet/core/AsyncStream.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class ProgressEmitter {
 public:
  // The running session's stream, starting a session when none runs.
  AsyncStream<double> ensureSession();
  // Pushes the clamped value when a session runs; dropped otherwise.
  void report(double progress);
  // Pushes 1.0 and ends the stream; nothing when idle.
  void finishSession();
  // Ends the stream (if any) with `error` and returns to idle.
  void failSession(std::exception_ptr error);

  bool isActive() const;

 private:
  mutable platform::Mutex mutex_;
  std::optional<AsyncStream<double>::Continuation> continuation_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<AsyncStream<double>> streamStorage_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
