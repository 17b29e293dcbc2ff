#include "Quedra/app/OwnershipProbe.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Quedra/system/InstanceOwnership.hpp"
#include "Quedra/system/LaunchOptions.hpp"

namespace quedra {
namespace {

[[noreturn]] void finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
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
    const auto parsed = parseDecimal(*std::next(flag, 2));
    if (!parsed) {
      std::fprintf(stderr, "Quedra --ownership-probe: hold-seconds must be a number, got %s\n",
                   std::next(flag, 2)->c_str());
      finish(2);
    }
    holdSeconds = *parsed;
  }
  auto acquisition = InstanceOwnership::acquire(path);
  if (auto* acquired = std::get_if<InstanceOwnership::Acquired>(&acquisition)) {
    std::puts("acquired");
    std::fflush(stdout);
    if (holdSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(holdSeconds));
    acquired->ownership.reset();  // releases the lock
  } else if (std::holds_alternative<InstanceOwnership::AlreadyRunning>(acquisition)) {
    std::puts("already-owned");
  } else {
    std::printf("unavailable: %s\n", std::get<InstanceOwnership::Failed>(acquisition).message.c_str());
  }
  finish(0);
}

}  // namespace quedra
