#include "Rivulet/hub/MonotonicProgress.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

namespace rivulet {

ProgressHandler monotonicProgress(ProgressHandler handler) {
  if (!handler) return {};
  struct State {
    std::mutex mutex;
    double highest = 0.0;
  };
  auto state = std::make_shared<State>();
  return [state, handler = std::move(handler)](const DownloadProgress& progress) {
    std::lock_guard lock(state->mutex);
    state->highest = std::max(state->highest, progress.fractionCompleted);
    handler(DownloadProgress{state->highest, progress.phase});
  };
}

}  // namespace rivulet
