// The processor cores this process may run on, counted as cores rather than hardware
// threads: simultaneous-multithreading siblings share one core's arithmetic units, so
// compute threads beyond the cores only wait for each other; and the processor's name.
// Safe from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether this process may run on processor `cpu`, by its affinity as first read (taskset, a
// container's cpuset); every processor when the affinity cannot be read.
bool mayRunOn(int cpu);

// The cores of the online processors this process may run on, read once from the kernel's
// topology; the hardware threads when the topology cannot be read. At least 1.
int physicalCores();

// The distinct cores (package and core id) of the processors below `cpuRoot` (a folder of
// `cpuN` entries as /sys/devices/system/cpu has them) that are online and for which
// `allowed(N)` holds; 0 when none can be read.
int physicalCoresIn(const std::filesystem::path& cpuRoot, const std::function<bool(int)>& allowed);

// The processors `cpus` (numbers below `cpuRoot`) in the order a team of threads started on
// `first` takes them: `first`, then one hardware thread of every other core, then the second
// threads, and so on, each round walking on from `first` and wrapping around. So a team of no
// more threads than cores gets a core for each. In the order given from `first` when the
// topology of one of them cannot be read; from the first one when `first` is not among them.
std::vector<int> teamOrder(const std::filesystem::path& cpuRoot, const std::vector<int>& cpus, int first);
// The same for this machine's processors, their topology read once.
std::vector<int> teamOrder(const std::vector<int>& cpus, int first);

// The processor's name in `cpuinfo` (text as /proc/cpuinfo has it): the first non-empty
// "model name", else "Hardware", else "Model" value (the last two name ARM boards); none when
// the text has none of them.
std::optional<std::string> processorModel(std::string_view cpuinfo);
// The same, read from /proc/cpuinfo.
std::optional<std::string> processorModel();

}  // namespace platform
