#include "Quedra/app/OwnershipProbe.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Quedra/system/DecimalNumber.hpp"
#include "Quedra/system/InstanceOwnership.hpp"

namespace quedra {
namespace {

// A day: longer than any check holds a lock, and far inside what the clock can count.
constexpr double kMaxHoldSeconds = 86400;

[[noreturn]] void finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

// Waits `seconds`; a parent that gave the probe a pipe as its standard input ends the wait
// early by closing it, so that it decides when the lock is given back.
void hold(double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  struct stat input {};
  if (fstat(STDIN_FILENO, &input) != 0 || !S_ISFIFO(input.st_mode)) {
    std::this_thread::sleep_until(end);
    return;
  }
  while (Clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0) continue;
    char buffer[64];
    if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return;  // closed
  }
}

}  // namespace

void runOwnershipProbeIfRequested(const std::vector<std::string>& arguments) {
  const auto flag = std::find(arguments.begin(), arguments.end(), "--ownership-probe");
  if (flag == arguments.end()) return;
  if (std::next(flag) == arguments.end()) {
    std::fputs("Usage: Quedra --ownership-probe <lock-path> [hold-seconds]\n", stderr);
    finish(2);
  }
  const std::string path = *std::next(flag);
  double holdSeconds = 0;
  if (std::next(flag, 2) != arguments.end()) {
    const std::string& given = *std::next(flag, 2);
    const auto parsed = decimalNumber(given);
    if (!parsed) {
      std::fprintf(stderr, "Quedra --ownership-probe: hold-seconds must be a number, got %s\n",
                   given.c_str());
      finish(2);
    }
    if (*parsed > kMaxHoldSeconds) {
      std::fprintf(stderr, "Quedra --ownership-probe: hold-seconds must be at most %.0f, got %s\n",
                   kMaxHoldSeconds, given.c_str());
      finish(2);
    }
    holdSeconds = *parsed;
  }
  auto acquisition = InstanceOwnership::acquire(path);
  if (auto* acquired = std::get_if<InstanceOwnership::Acquired>(&acquisition)) {
    std::puts("acquired");
    std::fflush(stdout);
    hold(holdSeconds);
    acquired->ownership.reset();  // releases the lock
  } else if (std::holds_alternative<InstanceOwnership::AlreadyRunning>(acquisition)) {
    std::puts("already-owned");
  } else {
    std::printf("unavailable: %s\n", std::get<InstanceOwnership::Failed>(acquisition).message.c_str());
  }
  finish(0);
}

}  // namespace quedra
