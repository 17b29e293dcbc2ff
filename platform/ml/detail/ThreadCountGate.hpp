// One operator thread count for every model call running at the same moment.
//
// The matrix library (OpenBLAS, OpenMP build) keeps a single thread count for the whole
// process and follows the calling thread's OpenMP count: a call that comes with another
// count resizes the library's per-thread buffers, freeing the ones a call on another thread
// is still using. So calls that overlap must all use one count; it may change only when no
// call is running. A caller whose OpenMP count is 1 is the exception: the library runs its
// call on that thread alone before it looks at its count, and never resizes for it. So a
// call its caller limits to one thread takes no part in the count: it neither waits on nor
// binds the others (an early window on one thread no longer holds the run a user waits for
// to one thread). Thread-safe.
#pragma once

#include <functional>
#include <mutex>

namespace platform::detail {

// The thread count a call chooses when the gate is idle: its model's `configured` count, or
// the caller's `raise` when larger, within the `idleCores`; no more than the caller's `limit`
// (none below 1) nor the `freeCores`, at least 1.
int threadsForCall(int configured, int raise, int limit, int freeCores, int idleCores);

class ThreadCountGate {
 public:
  // The process-wide instance.
  static ThreadCountGate& shared();

  // Holds the gate for a call: the count it must use is the one of the calls already
  // running, else `choose()` (asked only then). A call whose caller's `limit` is 1 runs on
  // one thread and leaves the gate alone.
  class Pass {
   public:
    Pass(ThreadCountGate& gate, const std::function<int()>& choose, int limit = 0);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    int threads() const { return threads_; }

   private:
    ThreadCountGate* gate_;  // null for a call on one thread
    int threads_;
  };

 private:
  std::mutex mutex_;
  int running_ = 0;
  int threads_ = 0;
};

}  // namespace platform::detail
