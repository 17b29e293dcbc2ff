// How many operator threads model calls may use: the cores other processes leave to this
// one now, and a limit a thread puts on its own calls (a driver that runs several calls at
// once gives each fewer threads, so that together they fit the free cores).
//
// Calls that overlap still share one thread count (the matrix library keeps a single count
// for the whole process): a limit chooses the count only for a call that starts while no
// other call runs, and a call joining running ones takes theirs. So calls that run side by
// side should all carry the same limit. A limit of one thread is the exception: such a call
// runs on its caller's thread alone, whatever the others use.
#pragma once

#include <sys/types.h>

namespace platform {

// The cores other processes leave to this one, from a fresh reading of the machine (the
// last fraction of a second, or its run queue now); every core this process may run on for
// a thread above normal priority, which preempts them. At least 1. Thread-safe.
int freeCores();

// The cores other processes leave to this one, from a fresh reading, whatever this thread's
// priority: a raised thread preempts the others' threads, but a call raised past its model's
// count takes only these (ModelCallThreadRaise), since its threads beyond them would share
// cores with the others' and hold up the call at every operator's end. At least 1.
int idleCores();

// The cores no thread of another process is ready to run on now, whether it runs or waits:
// what the others ask for rather than what they got, which this process's threads above
// normal priority cut down to nothing while they run. At least 1. Thread-safe.
int unwantedCores();

// While it lives, the model calls made on the constructing thread use at most `threads`
// operator threads; a value below 1 sets no limit. Limits nest: the tightest one holds.
// Must be destroyed on the thread that made it, in reverse order of construction.
class ModelCallThreadLimit {
 public:
  explicit ModelCallThreadLimit(int threads);
  ~ModelCallThreadLimit();
  ModelCallThreadLimit(const ModelCallThreadLimit&) = delete;
  ModelCallThreadLimit& operator=(const ModelCallThreadLimit&) = delete;

  // The calling thread's limit; 0 when it has none.
  static int current();

 private:
  int previous_;
};

// While it lives, the model calls made on the constructing thread may use up to `threads`
// operator threads, more than their model's own count: a call a user waits for alone, with
// more cores free than the count (a 15 s encoder window ran 1.5 times as fast on 7 threads
// as on 4). A limit and the idle cores (idleCores) still bound it. A value below 1 raises nothing;
// raises nest: the largest holds. Must be destroyed on the thread that made it, in reverse
// order of construction.
class ModelCallThreadRaise {
 public:
  explicit ModelCallThreadRaise(int threads);
  ~ModelCallThreadRaise();
  ModelCallThreadRaise(const ModelCallThreadRaise&) = delete;
  ModelCallThreadRaise& operator=(const ModelCallThreadRaise&) = delete;

  // The calling thread's raise; 0 when it has none.
  static int current();

 private:
  int previous_;
};

// While it lives, thread `thread` of this process (a Linux thread id) runs a model call of its
// own beside the calls of other threads (a call left to finish while the caller that waits
// for it goes on): the operator threads of calls made meanwhile leave the core it runs on to
// it, where other cores are free of them. Thread-safe; may be destroyed on any thread.
class CoreHeldBeside {
 public:
  explicit CoreHeldBeside(pid_t thread);
  ~CoreHeldBeside();
  CoreHeldBeside(const CoreHeldBeside&) = delete;
  CoreHeldBeside& operator=(const CoreHeldBeside&) = delete;

 private:
  pid_t thread_;
};

// Gives the operator threads the calling thread's model calls started back to the system; its
// next call starts them again, in well under a millisecond. Call it where a thread is done
// with model calls for a while (a decoded window, a loaded model): the OpenMP runtime keeps
// each thread's operator threads idle until that thread ends, and while the process holds
// more of them than it has cores, the threads of every call go to sleep at each operator's
// end instead of waiting for the next, so that every operator pays their wake-ups (a 15 s
// encoder window took 1.4x as long on a quiet machine). Not within a model call.
void releaseOperatorThreads();

}  // namespace platform
