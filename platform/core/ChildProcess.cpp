#include "platform/core/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/contract/ConverterContract.hpp"
#include "platform/core/CancellationError.hpp"
#include "platform/core/Error.hpp"

extern char** environ;

namespace platform {
namespace {

// Takes the complete lines off the front of `pending`: progress lines go to `onProgress`,
// the others into `output`.
void takeLines(std::string& pending, std::string& output, const std::function<void(double)>& onProgress) {
  const std::string marker(contract::converter::progressPrefix);
  for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
    const std::string line = pending.substr(0, newline);
    pending.erase(0, newline + 1);
    if (line.rfind(marker, 0) == 0) {
      char* end = nullptr;
      const double fraction = std::strtod(line.c_str() + marker.size(), &end);
      if (end != line.c_str() + marker.size() && fraction >= 0.0 && fraction <= 1.0) {
        if (onProgress) onProgress(fraction);
        continue;
      }
    }
    output += line + "\n";
  }
}

}  // namespace

bool ChildProcess::Result::succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string ChildProcess::Result::lastLine() const {
  const std::size_t end = output.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  const std::size_t newline = output.rfind('\n', end);
  const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
  return output.substr(begin, end - begin + 1);
}

std::string ChildProcess::Result::howItEnded() const {
  if (WIFSIGNALED(status)) return "ended on signal " + std::to_string(WTERMSIG(status));
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

ChildProcess::Result ChildProcess::run(const std::vector<std::string>& arguments,
                                       const std::function<void(double)>& onProgress, std::stop_token stop) {
  if (arguments.empty()) throw PosixError(EINVAL, "posix_spawn");
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw PosixError::fromErrno("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    throw PosixError(spawned, "posix_spawn", arguments[0]);
  }
  Result result;
  const auto reap = [&] {
    close(pipeEnds[0]);
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
  };
  std::string pending;
  bool stopped = false;
  char buffer[4096];
  try {
    for (;;) {
      if (stop.stop_requested()) {
        kill(pid, SIGTERM);
        stopped = true;
        break;
      }
      pollfd watched{pipeEnds[0], POLLIN, 0};
      if (poll(&watched, 1, 100) <= 0) continue;
      const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
      if (count > 0) {
        pending.append(buffer, static_cast<std::size_t>(count));
        takeLines(pending, result.output, onProgress);
      } else if (count == 0 || errno != EINTR) {
        break;
      }
    }
  } catch (...) {
    // A throwing progress handler must not leave the child running unwatched.
    kill(pid, SIGTERM);
    reap();
    throw;
  }
  reap();
  result.output += pending;
  if (stopped) throw CancellationError();
  return result;
}

}  // namespace platform
