/*
 * The first caller publishes a shared future under the mutex, then runs the operation unlocked so
 * that later callers can find the future and wait on it.
 */
#include "Tallow/models/LoadModelsCoordinator.hpp"

namespace tallow {

void LoadModelsCoordinator::run(const std::function<void()>& operation,
                                const std::function<void()>& joining) {
  std::promise<void> promise;
  std::shared_future<void> joined;
  {
    platform::MutexLock lock(mutex_);
    if (inflightLoad_) {
      joined = *inflightLoad_;
    } else {
      inflightLoad_ = promise.get_future().share();
    }
  }
  if (joined.valid()) {
    if (joining) joining();
    joined.get();
    return;
  }
  std::shared_future<void> mine;
  try {
    operation();
    promise.set_value();
  } catch (...) {
    promise.set_exception(std::current_exception());
  }
  {
    // The outcome is set before the slot is cleared, so a caller arriving in between receives it
    // at once.
    platform::MutexLock lock(mutex_);
    mine = *inflightLoad_;
    inflightLoad_.reset();
  }
  mine.get();
}

}  // namespace tallow
