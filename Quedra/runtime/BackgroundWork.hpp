// Where the controller runs what would block the main thread: the microphone-access
// request, starting a capture, transcription and model loading. The production form runs
// each job on a thread of its own; tests run jobs when they choose. Thread-safe.
#pragma once

#include <functional>
#include <memory>

namespace quedra {

class BackgroundWork {
 public:
  virtual ~BackgroundWork() = default;
  // Runs `job` off the calling thread, soon. The job must not throw.
  virtual void run(std::function<void()> job) = 0;
};

// A thread per job, owned by this object. Destroying it waits for every job still running:
// jobs hold models and engines, which must be released before the process exits. Jobs
// that may run long take a stop token their owner requests before this goes away. Its
// owner destroys it, never one of its jobs: a thread cannot wait for itself. Jobs may run
// further jobs on it, also while it is being destroyed; those are waited for too, so a job
// may refer to the work it runs on without owning it.
std::shared_ptr<BackgroundWork> makeThreadBackgroundWork();

}  // namespace quedra
