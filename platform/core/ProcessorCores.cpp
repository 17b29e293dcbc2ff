#include "platform/core/ProcessorCores.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/core/Unicode.hpp"

namespace platform {
namespace {

std::optional<int> numberIn(const std::filesystem::path& file) {
  std::ifstream in(file);
  int value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// "cpu12" -> 12; anything else (cpufreq, cpuidle, possible) -> none.
std::optional<int> processorNumber(const std::string& name) {
  if (name.size() <= 3 || name.compare(0, 3, "cpu") != 0) return std::nullopt;
  int number = 0;
  const char* end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data() + 3, end, number);
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

// The package and core id of the processor in `folder`; none when its topology cannot be read.
std::optional<std::pair<int, int>> coreOf(const std::filesystem::path& folder) {
  const auto package = numberIn(folder / "topology" / "physical_package_id");
  const auto core = numberIn(folder / "topology" / "core_id");
  if (!package || !core) return std::nullopt;
  return std::pair{*package, *core};
}

// The value of the first "key: value" line whose key is `key`.
std::optional<std::string_view> valueOf(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && unicode::trimWhitespace(line.substr(0, colon)) == key)
      return unicode::trimWhitespace(line.substr(colon + 1));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// Calls `visit(number, folder)` for each processor's `cpuN` folder below `cpuRoot`, until it
// returns false; none when the folder cannot be read.
void forEachProcessor(const std::filesystem::path& cpuRoot,
                      const std::function<bool(int, const std::filesystem::path&)>& visit) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(cpuRoot, error)) {
    const std::optional<int> number = processorNumber(entry.path().filename().string());
    if (number && !visit(*number, entry.path())) return;
  }
}

// Processor number -> package and core id, of the processors below `cpuRoot` whose topology
// can be read.
using CoreMap = std::map<int, std::pair<int, int>>;

CoreMap coresBelow(const std::filesystem::path& cpuRoot) {
  CoreMap cores;
  forEachProcessor(cpuRoot, [&](int number, const std::filesystem::path& folder) {
    if (const auto core = coreOf(folder)) cores.emplace(number, *core);
    return true;
  });
  return cores;
}

std::vector<int> teamOrderOn(const CoreMap& cores, const std::vector<int>& cpus, int first) {
  std::vector<int> walk(cpus);  // from `first` on, wrapping around
  if (const auto start = std::find(walk.begin(), walk.end(), first); start != walk.end())
    std::rotate(walk.begin(), start, walk.end());
  // Each processor's round: how many threads of its core come before it.
  std::map<std::pair<int, int>, int> threadsSeen;
  std::vector<std::pair<int, std::size_t>> roundAndPlace;
  for (std::size_t place = 0; place < walk.size(); ++place) {
    const auto core = cores.find(walk[place]);
    if (core == cores.end()) return walk;
    roundAndPlace.emplace_back(threadsSeen[core->second]++, place);
  }
  std::sort(roundAndPlace.begin(), roundAndPlace.end());
  std::vector<int> order;
  order.reserve(walk.size());
  for (const auto& [round, place] : roundAndPlace) order.push_back(walk[place]);
  return order;
}

}  // namespace

std::optional<std::string> processorModel(std::string_view cpuinfo) {
  for (const std::string_view key : {"model name", "Hardware", "Model"}) {
    if (const auto value = valueOf(cpuinfo, key); value && !value->empty()) return std::string(*value);
  }
  return std::nullopt;
}

std::optional<std::string> processorModel() {
  std::ifstream in("/proc/cpuinfo");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return processorModel(text);
}

int physicalCoresIn(const std::filesystem::path& cpuRoot, const std::function<bool(int)>& allowed) {
  std::set<std::pair<int, int>> cores;
  bool complete = true;
  forEachProcessor(cpuRoot, [&](int number, const std::filesystem::path& folder) {
    // The first processor often has no `online` file: it cannot be taken offline.
    if (!allowed(number) || numberIn(folder / "online").value_or(1) != 1) return true;
    const auto core = coreOf(folder);
    if (core) cores.insert(*core);
    complete = core.has_value();
    return complete;
  });
  // An incomplete topology counts nothing rather than too little.
  return complete ? static_cast<int>(cores.size()) : 0;
}

std::vector<int> teamOrder(const std::filesystem::path& cpuRoot, const std::vector<int>& cpus, int first) {
  return teamOrderOn(coresBelow(cpuRoot), cpus, first);
}

std::vector<int> teamOrder(const std::vector<int>& cpus, int first) {
  // Read once: a team is placed at every model call that starts one.
  static const CoreMap machine = coresBelow("/sys/devices/system/cpu");
  return teamOrderOn(machine, cpus, first);
}

bool mayRunOn(int cpu) {
  static const std::optional<cpu_set_t> affinity = []() -> std::optional<cpu_set_t> {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return std::nullopt;
    return mask;
  }();
  return !affinity || (cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &*affinity));
}

int physicalCores() {
  static const int count = [] {
    const int cores = physicalCoresIn("/sys/devices/system/cpu", mayRunOn);
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return cores > 0 ? std::min(cores, hardware) : hardware;
  }();
  return count;
}

}  // namespace platform
