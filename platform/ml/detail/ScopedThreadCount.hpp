// The calling thread's count of operator threads (OpenMP's), for the tensor library's
// operators and the matrix library's kernels alike.
#pragma once

namespace platform::detail {

// Sets this thread's operator thread count. at::set_num_threads is not used: besides the
// calling thread's OpenMP count it rebuilds a thread pool shared by the whole process, which
// corrupts the heap when another thread's prediction is using that pool at the same time.
void setThreadCount(int threads);

// This thread's operator thread count for a scope.
class ScopedThreadCount {
 public:
  explicit ScopedThreadCount(int threads);
  ~ScopedThreadCount();
  ScopedThreadCount(const ScopedThreadCount&) = delete;
  ScopedThreadCount& operator=(const ScopedThreadCount&) = delete;

 private:
  int previous_;
};

}  // namespace platform::detail
