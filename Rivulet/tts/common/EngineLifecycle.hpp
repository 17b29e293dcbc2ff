// The life of a synthesis engine's loaded parts (its model store, synthesizer and whatever
// else initialization builds), shared by the engines' managers: loaded once by
// initialize(), read by every synthesis, dropped by cleanup(). Each engine says how it
// loads, what it logs and which error means "not initialized".
//
// Thread-safe. Initializations run one at a time, so two that overlap load once; the
// loaded parts are read and replaced under a lock of their own that no load holds, so a
// synthesis or isAvailable() never waits for a download. A synthesis keeps the parts it
// found, so a cleanup() meanwhile does not take them from under it.
#pragma once

#include <memory>
#include <utility>

#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

template <typename Parts>
class EngineLifecycle {
 public:
  // What initialize() built, or null before it (or after cleanup()).
  std::shared_ptr<const Parts> loaded() const {
    platform::MutexLock lock(mutex_);
    return loaded_;
  }
  bool isAvailable() const { return loaded() != nullptr; }

  // loaded(), or throws Error::notInitialized().
  template <typename Error>
  std::shared_ptr<const Parts> require() const {
    auto parts = loaded();
    if (!parts) throw Error::notInitialized();
    return parts;
  }

  // Unless parts are loaded, keeps what `load()` returns (a shared_ptr to the parts). Its
  // errors pass through and leave nothing loaded, so the next call starts over.
  template <typename Load>
  void initialize(Load&& load) {
    platform::MutexLock serialized(initializing_);
    if (isAvailable()) return;
    std::shared_ptr<const Parts> built = std::forward<Load>(load)();
    platform::MutexLock lock(mutex_);
    loaded_ = std::move(built);
  }

  // Drops the parts and unloads their store, when there were any.
  void cleanup() {
    std::shared_ptr<const Parts> previous;
    {
      platform::MutexLock lock(mutex_);
      previous = std::move(loaded_);
      loaded_.reset();
    }
    if (previous && previous->store) previous->store->unload();
  }

 private:
  platform::Mutex initializing_;
  mutable platform::Mutex mutex_;
  std::shared_ptr<const Parts> loaded_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
