// Starting helper programs from tests without a shell.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using EnvironmentOverrides = std::vector<std::pair<std::string, std::string>>;

// Starts `argv` (found on PATH) with this process's environment plus `overrides`, its
// standard output and error appended to `log`. Throws std::runtime_error when it cannot
// be started.
pid_t spawnProcess(const std::vector<std::string>& argv, const EnvironmentOverrides& overrides,
                   const std::filesystem::path& log);

struct ProcessResult {
  int status = -1;     // the exit status; -1 when it did not exit normally
  std::string output;  // standard output
};

// Runs `argv` to its end and collects its standard output (standard error goes to `log`).
ProcessResult runProcess(const std::vector<std::string>& argv, const EnvironmentOverrides& overrides,
                         const std::filesystem::path& log);

}  // namespace testing_support
