// The threads of this process and their scheduling niceness, as the kernel lists them.
// Safe from any thread; a thread may end between two calls.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// This process's threads now, by their Linux thread ids; none when /proc cannot be read.
std::optional<std::vector<pid_t>> threadsOfThisProcess();

// The niceness of thread `thread` of this process (0: the calling thread); none when it cannot
// be read (the thread ended).
std::optional<int> threadNiceness(pid_t thread = 0);

// Moves every thread of this process now at niceness `from` to `to` with `set` (a thread id
// and a niceness; false when refused). False when /proc cannot be read or `set` refused a
// thread that still runs; a thread that ended meanwhile does not count.
bool moveThreadsAt(int from, int to, const std::function<bool(pid_t thread, int niceness)>& set);

}  // namespace platform
