/*
 * Keeps the writer and a reader handle of the running session, set and cleared together under one
 * mutex. That makes an engaged `continuation_` the sign of an active session, and repeated
 * `ensureSession` calls get handles on the same stream.
 */
#include "Rivulet/core/ProgressEmitter.hpp"

#include <algorithm>

namespace rivulet {

AsyncStream<double> ProgressEmitter::ensureSession() {
  platform::MutexLock lock(mutex_);
  if (streamStorage_) return *streamStorage_;
  auto [stream, continuation] = AsyncStream<double>::make();
  continuation.yield(0.0);
  streamStorage_ = stream;
  continuation_ = continuation;
  return stream;
}

void ProgressEmitter::report(double progress) {
  platform::MutexLock lock(mutex_);
  if (continuation_) continuation_->yield(std::clamp(progress, 0.0, 1.0));
}

void ProgressEmitter::finishSession() {
  platform::MutexLock lock(mutex_);
  if (!continuation_) return;
  // Must come before `finish`, since the stream ignores values pushed after its end.
  continuation_->yield(1.0);
  continuation_->finish();
  continuation_.reset();
  streamStorage_.reset();
}

void ProgressEmitter::failSession(std::exception_ptr error) {
  platform::MutexLock lock(mutex_);
  if (continuation_) continuation_->fail(std::move(error));
  continuation_.reset();
  streamStorage_.reset();
}

bool ProgressEmitter::isActive() const {
  platform::MutexLock lock(mutex_);
  return continuation_.has_value();
}

}  // namespace rivulet
