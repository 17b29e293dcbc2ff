// A child copy of the application started by a check: its standard input and output on
// pipes of their own, its standard error inherited. Every read and wait has a deadline, so a child that
// hangs fails the check instead of holding the run; a child still running when the object
// goes is killed and reaped. Main thread only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quedra::selftest {

class ProbeChild {
 public:
  // Starts `arguments[0]` (a path) with the other arguments. Throws PosixError when it
  // cannot start.
  explicit ProbeChild(const std::vector<std::string>& arguments);
  ~ProbeChild();
  ProbeChild(const ProbeChild&) = delete;
  ProbeChild& operator=(const ProbeChild&) = delete;

  // The child's first line, white space trimmed at both ends; what it wrote so far when it
  // closed its output without a line feed. Throws SelfTestFailure when nothing ends the
  // line within `timeoutSeconds`.
  std::string firstLine(double timeoutSeconds);
  // Waits until the child has exited; throws SelfTestFailure after `timeoutSeconds`.
  void waitForExit(double timeoutSeconds);
  // Closes the child's standard input (a holding ownership probe then gives its lock back).
  void closeInput();
  // Sends SIGKILL while the child runs (not yet reaped).
  void kill();
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string received_;
};

}  // namespace quedra::selftest
