// Lets concurrent requests share one load: the first caller runs the operation, later
// callers wait for it and receive its outcome (success or the same error); the next call
// after it ends starts a new one. Thread-safe.
#pragma once

#include <functional>
#include <future>
#include <optional>

#include "platform/core/Mutex.hpp"

namespace tallow {

class LoadModelsCoordinator {
 public:
  // Runs `operation`, or waits for the one in flight, calling `joining` first (outside the
  // lock) when it does. Throws the operation's error, whoever ran it.
  void run(const std::function<void()>& operation, const std::function<void()>& joining = {});

 private:
  platform::Mutex mutex_;
  std::optional<std::shared_future<void>> inflightLoad_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace tallow
