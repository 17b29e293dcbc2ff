// `quedra --self-test`: the whole run. It removes what killed runs left, refuses audio
// files that cannot be read before anything else, moves the settings to a scratch copy,
// checks the environment, runs every check group in its fixed order (each from the same
// settings and vocabulary rules), compares the user's saved state with the start, serves
// the renders or transcribes the audio files named on the command line, and runs the
// teardown last, whatever happened. Each passed group prints
// "PASS: " lines on standard output; the first failure prints one "FAIL: " line on
// standard error. Main thread only, with the Qt application running.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Quedra/selftest/CheckGroup.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"

namespace quedra::selftest {

class ApplicationShell;

class SelfTestRunner {
 public:
  // Everything "--self-test" does; returns the exit status (0 passed, 1 failed). `shell`
  // is the running application's delegate, which the main-menu check examines.
  static int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                 ApplicationShell* shell);

  // The environment check and `groups` in order within `run`, then its teardown: the
  // checks without the settings guard, the renders or the audio files. Returns the exit
  // status; a failure is written to `err`.
  static int runGroups(const std::vector<CheckGroup>& groups, SelfTestRun& run, std::ostream& err);

  // The "FAIL: " line for an error message: one line, its line breaks written as "\n".
  static std::string failureLine(const std::string& message);
};

}  // namespace quedra::selftest
