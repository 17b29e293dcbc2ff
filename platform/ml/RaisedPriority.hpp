// Model calls a user is waiting on, above normal priority.
//
// At equal priority the scheduler gives a call's threads an equal share of cores that other
// processes keep busy: beside as many busy processes as cores, a call on every core gets
// half of each, and its threads, waiting for each other at every operator's end, stall
// whenever one of them is preempted. A thread above normal priority preempts the others'
// threads instead, so its calls take every core this process may run on.
//
// While a RaisedPriority lives, the constructing thread, the operator threads of its model
// calls and the threads it starts run at the niceness asked for, where the system lets this
// process raise them; when it ends, every thread of the process at that niceness goes back
// to the constructing thread's niceness before. Scopes must not overlap within a process.
// Must be destroyed on the thread that made it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

namespace platform {

class RaisedPriority {
 public:
  // Sets the niceness of one thread of this process (its Linux thread id) to `niceness`, a
  // value below the thread's own; false when the system refuses.
  using Raise = std::function<bool(pid_t thread, int niceness)>;

  // A niceness well above other work for the moment a user waits: the highest the desktop's
  // RealtimeKit grants by default. At -10 the others' share (a tenth) still stalled a call's
  // threads: an encoder window beside four busy processes took 1.4x its quiet time, at -15
  // 1.15x.
  static constexpr int kNiceness = -15;

  // Raises the calling thread and its operator threads with `raise`. When any of them is
  // refused, none stays raised and the calls run as before.
  explicit RaisedPriority(int niceness = kNiceness, Raise raise = raiseBySetpriority);
  ~RaisedPriority();
  RaisedPriority(const RaisedPriority&) = delete;
  RaisedPriority& operator=(const RaisedPriority&) = delete;

  // Whether the threads were raised.
  bool raised() const { return raised_; }

  // setpriority(2): allowed with CAP_SYS_NICE or within RLIMIT_NICE.
  static bool raiseBySetpriority(pid_t thread, int niceness);

  // Whether other processes keep any of this process's cores busy now (freeCores), or have
  // threads waiting for them (unwantedCores): on a quiet machine a raise gains nothing, and
  // asking the desktop for it costs milliseconds a thread.
  static bool othersHoldCores();
  // A raise at kNiceness with `raise` while othersHoldCores; none on a quiet machine or
  // without `raise`.
  static std::optional<RaisedPriority> whileOthersHoldCores(const Raise& raise);

 private:
  void restore();

  int normal_ = 0;  // the constructing thread's niceness before
  int niceness_ = 0;
  bool raised_ = false;
};

// Whether the calling thread runs above normal priority (its niceness below 0): its model calls
// then take every core this process may run on, however busy the others keep them.
bool runsAboveNormalPriority();

}  // namespace platform
