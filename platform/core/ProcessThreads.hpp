// The threads of this process and their scheduling niceness, as the kernel lists them.
// Safe from any thread; a thread may end between two calls.
#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace platform {

// This process's threads now, by their Linux thread ids; none when /proc cannot be read.
std::optional<std::vector<pid_t>> threadsOfThisProcess();

// The niceness of thread `thread` of this process (0: the calling thread); none when it cannot
// be read (the thread ended).
std::optional<int> threadNiceness(pid_t thread = 0);

}  // namespace platform
