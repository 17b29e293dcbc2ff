// The operator threads the step kernels (StepLinear, StepKeyValueCache) share their work
// among, for a scope on the calling thread: a decoding loop run outside any model call.
#pragma once

namespace platform {

class StepThreads {
 public:
  explicit StepThreads(int threads);
  ~StepThreads();
  StepThreads(const StepThreads&) = delete;
  StepThreads& operator=(const StepThreads&) = delete;

 private:
  int previous_;
};

}  // namespace platform
