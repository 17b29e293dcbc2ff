// The threads of this process and their scheduling niceness, as the kernel lists them.
// Safe from any thread; a thread may end between two calls.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// This process's threads now, by their Linux thread ids; none when /proc cannot be read.
std::optional<std::vector<pid_t>> threadsOfThisProcess();

// The niceness of thread `thread` of this process (0: the calling thread); none when it cannot
// be read (the thread ended).
std::optional<int> threadNiceness(pid_t thread = 0);

// What a thread's /proc/<pid>/task/<tid>/stat line says of where it runs: its state ('R'
// running or ready to run, 'S' sleeping, ...) and the processor it last ran on (none on a
// kernel whose lines stop before it). None when the line cannot be read as one.
struct ThreadPlace {
  char state = 0;
  std::optional<int> processor;
};
std::optional<ThreadPlace> threadPlaceIn(std::string_view statLine);

// The processor thread `thread` of this process last ran on; none when it cannot be read
// (the thread ended).
std::optional<int> threadProcessor(pid_t thread);

// Moves every thread of this process now at niceness `from` to `to` with `set` (a thread id
// and a niceness; false when refused). False when /proc cannot be read or `set` refused a
// thread that still runs; a thread that ended meanwhile does not count.
bool moveThreadsAt(int from, int to, const std::function<bool(pid_t thread, int niceness)>& set);

}  // namespace platform
