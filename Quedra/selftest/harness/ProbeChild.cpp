/*
 * Starts a copy of the application with pipes as its standard input and output and follows it
 * until it has been reaped. The constructor spawns the process, firstLine gathers its output into
 * received_, and waitForExit polls for its end. The members double as state: pid_ above zero means
 * a process not yet reaped, and a descriptor of -1 means that end is closed, so later calls and
 * the destructor skip what is already done.
 */
#include "Quedra/selftest/harness/ProbeChild.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "platform/core/Error.hpp"

extern char** environ;

namespace quedra::selftest {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

ProbeChild::ProbeChild(const std::vector<std::string>& arguments) {
  int pipeEnds[2], inputEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw platform::PosixError::fromErrno("pipe");
  if (pipe2(inputEnds, O_CLOEXEC) != 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    throw platform::PosixError::fromErrno("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipes are close-on-exec, but dup2 clears that flag on the copies, so the child keeps its
  // standard streams and not the parent's ends.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, inputEnds[0], STDIN_FILENO);
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int result = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end, or read would never report end of file after
  // the child exits.
  close(pipeEnds[1]);
  close(inputEnds[0]);
  input_ = inputEnds[1];
  if (result != 0) {
    close(pipeEnds[0]);
    closeInput();
    pid_ = -1;
    // posix_spawn returns its error code, so it is put into errno for fromErrno, after the close
    // calls that could change errno.
    errno = result;
    throw platform::PosixError::fromErrno("start", arguments[0]);
  }
  output_ = pipeEnds[0];
}

ProbeChild::~ProbeChild() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) close(output_);
  closeInput();
}

void ProbeChild::closeInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

std::string ProbeChild::firstLine(double timeoutSeconds) {
  const auto deadline = deadlineAfter(timeoutSeconds);
  while (received_.find('\n') == std::string::npos && output_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) throw SelfTestFailure("A child copy must report its verdict in time" + got(received_));
    pollfd ready{output_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the deadline check above decides.
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[256];
    const ssize_t count = read(output_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      close(output_);
      output_ = -1;
      break;
    }
    received_.append(buffer, static_cast<size_t>(count));
  }
  // Without a line feed find gives npos, and substr then takes the whole text.
  return trimmed(received_.substr(0, received_.find('\n')));
}

void ProbeChild::waitForExit(double timeoutSeconds) {
  const auto deadline = deadlineAfter(timeoutSeconds);
  while (pid_ > 0) {
    const pid_t done = waitpid(pid_, nullptr, WNOHANG);
    // An error other than EINTR, such as ECHILD, means there is nothing left to wait for and
    // counts as exited.
    if (done == pid_ || (done < 0 && errno != EINTR)) {
      // A reaped pid may be reused by the system, so it is forgotten here and neither kill nor the
      // destructor can signal it.
      pid_ = -1;
      return;
    }
    if (Clock::now() >= deadline) throw SelfTestFailure("A child copy must exit in time");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ProbeChild::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

}  // namespace quedra::selftest
