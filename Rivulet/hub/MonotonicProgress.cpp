/*
 * Keeps the highest fraction seen so far in shared state and puts it in place of any lower one
 * before calling the wrapped handler.
 */
#include "Rivulet/hub/MonotonicProgress.hpp"

#include <algorithm>
#include <memory>

#include "platform/core/Mutex.hpp"

namespace rivulet {

ProgressHandler monotonicProgress(ProgressHandler handler) {
  if (!handler) return {};
  struct State {
    platform::Mutex mutex;
    double highest QUEDRA_GUARDED_BY(mutex) = 0.0;
  };
  // Copies of the returned function share this state, and so one maximum.
  auto state = std::make_shared<State>();
  return [state, handler = std::move(handler)](const DownloadProgress& progress) {
    platform::MutexLock lock(state->mutex);
    state->highest = std::max(state->highest, progress.fractionCompleted);
    handler(DownloadProgress{state->highest, progress.phase, progress.serverSilent});
  };
}

}  // namespace rivulet
