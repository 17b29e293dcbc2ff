/*
 * Reads thread ids and last processors from /proc and niceness from getpriority, reporting a
 * failed read as nullopt. Since a thread can end between listing and use, moveThreadsAt works from
 * one listing and reads a thread's niceness before the change and again after a refusal.
 */
#include "platform/core/ProcessThreads.hpp"

#include <sys/resource.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace platform {

std::optional<std::vector<pid_t>> threadsOfThisProcess() {
  std::vector<pid_t> threads;
  std::error_code error;
  // Both the constructor and increment report through `error`, so a failure midway discards the
  // partial list instead of passing it off as complete.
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
  // -1 is a valid niceness as well as getpriority's failure value, so errno, cleared first, tells
  // them apart.
  errno = 0;
  const int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  if (errno != 0) return std::nullopt;
  return niceness;
}

std::optional<ThreadPlace> threadPlaceIn(std::string_view statLine) {
  const auto name = statLine.rfind(')');  // the thread's name may hold spaces and parentheses
  if (name == std::string_view::npos) return std::nullopt;
  // After the name: the state, then 35 fields up to the processor it last ran on.
  std::istringstream fields{std::string(statLine.substr(name + 1))};
  std::string state;
  if (!(fields >> state) || state.size() != 1) return std::nullopt;
  ThreadPlace place{state[0], std::nullopt};
  std::string skipped;
  for (int field = 0; field < 35; ++field) {
    // A line that ends early still yields its state: "7 (a) b) S 1" gives 'S' and no processor.
    if (!(fields >> skipped)) return place;
  }
  if (int processor = -1; fields >> processor) place.processor = processor;
  return place;
}

std::optional<int> threadProcessor(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::optional<ThreadPlace> place = threadPlaceIn(line);
  return place ? place->processor : std::nullopt;
}

bool moveThreadsAt(int from, int to, const std::function<bool(pid_t, int)>& set) {
  const std::optional<std::vector<pid_t>> threads = threadsOfThisProcess();
  if (!threads) return false;
  bool all = true;
  for (const pid_t thread : *threads) {
    if (threadNiceness(thread) != from) continue;
    // A refusal counts when the thread's niceness can still be read; the walk goes on either way,
    // so one refusal does not keep later threads from moving.
    if (!set(thread, to) && threadNiceness(thread).has_value()) all = false;
  }
  return all;
}

}  // namespace platform
