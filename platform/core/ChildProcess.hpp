// Runs a program as a child process to its end: its input is /dev/null, its standard output
// and error are read line by line, lines "progress <fraction>" (0 to 1) are passed on as
// they come and the other lines kept, and a stop request terminates it. Static members only;
// thread-safe.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
 public:
  struct Result {
    int status = 0;      // as waitpid gives it
    std::string output;  // every line but the progress lines

    // Exited by itself with status 0.
    bool succeeded() const;
    // The last non-empty line of the output; empty when there is none.
    std::string lastLine() const;
    // "exited with status N" or "ended on signal N".
    std::string howItEnded() const;
  };

  // Runs arguments[0] (a path, not searched for) with the other arguments and waits for
  // it. Throws PosixError when it cannot start, and CancellationError once a stop request
  // has terminated it (SIGTERM) and it has ended.
  static Result run(const std::vector<std::string>& arguments, const std::function<void(double)>& onProgress,
                    std::stop_token stop = {});
};

}  // namespace platform
