#include "platform/core/ProcessThreads.hpp"

#include <sys/resource.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

std::optional<std::vector<pid_t>> threadsOfThisProcess() {
  std::vector<pid_t> threads;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc/self/task", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    pid_t thread = 0;
    const auto [last, problem] = std::from_chars(name.data(), name.data() + name.size(), thread);
    if (problem == std::errc() && last == name.data() + name.size()) threads.push_back(thread);
  }
  if (error) return std::nullopt;
  return threads;
}

std::optional<int> threadNiceness(pid_t thread) {
  errno = 0;
  const int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  if (errno != 0) return std::nullopt;
  return niceness;
}

bool moveThreadsAt(int from, int to, const std::function<bool(pid_t, int)>& set) {
  const std::optional<std::vector<pid_t>> threads = threadsOfThisProcess();
  if (!threads) return false;
  bool all = true;
  for (const pid_t thread : *threads) {
    if (threadNiceness(thread) != from) continue;
    if (!set(thread, to) && threadNiceness(thread).has_value()) all = false;
  }
  return all;
}

}  // namespace platform
