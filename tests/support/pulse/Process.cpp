/*
 * Starts programs with posix_spawnp and, in runProcess, gathers their standard output through a
 * pipe. Both public functions go through spawn, which merges the environment and redirects the
 * standard streams; a pipe descriptor of -1 sends the output to the log as well. spawnProcess
 * leaves waiting for the child to its caller, while runProcess reaps it before returning.
 */
#include "tests/support/pulse/Process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace testing_support {
namespace {

std::vector<std::string> environmentWith(const EnvironmentOverrides& overrides) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    // Splits at the first equals sign, so "A=b=c" keeps "b=c" as the value of A.
    const auto equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // Overrides come after the inherited variables and replace those of the same name; the last of
  // several wins.
  for (const auto& [name, value] : overrides) variables[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

// The pointers borrow from `texts`, which must stay alive and unchanged while they are used. The
// closing null marks the end of the list for posix_spawnp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

pid_t spawn(const std::vector<std::string>& argv, const EnvironmentOverrides& overrides,
            const std::filesystem::path& log, int outputPipe) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (outputPipe >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputPipe, STDOUT_FILENO);
  } else {
    // File actions run in the order they were added, so standard error already points at the log
    // when it is duplicated here.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  }
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = environmentWith(overrides);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, arguments[0].c_str(), &actions, nullptr, pointers(arguments).data(),
                                 pointers(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (error != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  return pid;
}

}  // namespace

pid_t spawnProcess(const std::vector<std::string>& argv, const EnvironmentOverrides& overrides,
                   const std::filesystem::path& log) {
  return spawn(argv, overrides, log, -1);
}

ProcessResult runProcess(const std::vector<std::string>& argv, const EnvironmentOverrides& overrides,
                         const std::filesystem::path& log) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = -1;
  try {
    pid = spawn(argv, overrides, log, ends[1]);
  } catch (...) {
    ::close(ends[0]);
    ::close(ends[1]);
    throw;
  }
  ::close(ends[1]);
  ProcessResult result;
  char chunk[4096];
  ssize_t got;
  // Reads to the end before waiting: a child blocked on a full pipe would never exit. The end
  // arrives only once the parent's own writing end is closed too.
  while ((got = ::read(ends[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) result.output.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace testing_support
