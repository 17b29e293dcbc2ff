// One operator thread count for every model call running at the same moment.
//
// The matrix library (OpenBLAS, OpenMP build) keeps a single thread count for the whole
// process and follows the calling thread's OpenMP count: a call that comes with another
// count resizes the library's per-thread buffers, freeing the ones a call on another thread
// is still using. So calls that overlap must all use one count; it may change only when no
// call is running. Thread-safe.
#pragma once

#include <functional>
#include <mutex>

namespace platform::detail {

// The thread count a call chooses when the gate is idle: its model's `configured` count, no
// more than the caller's `limit` (none below 1) nor the `freeCores`, at least 1.
int threadsForCall(int configured, int limit, int freeCores);

class ThreadCountGate {
 public:
  // The process-wide instance.
  static ThreadCountGate& shared();

  // Holds the gate for a call: the count it must use is the one of the calls already
  // running, else `choose()` (asked only then).
  class Pass {
   public:
    Pass(ThreadCountGate& gate, const std::function<int()>& choose);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    int threads() const { return threads_; }

   private:
    ThreadCountGate& gate_;
    int threads_;
  };

 private:
  std::mutex mutex_;
  int running_ = 0;
  int threads_ = 0;
};

}  // namespace platform::detail
