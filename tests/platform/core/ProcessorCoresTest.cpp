/*
 * Checks how physical cores are counted, how a team of threads is spread over them and how the
 * processor's model name is read. The first two take a root folder, so writeTopology can lay out
 * an invented machine in a temporary directory. The model name comes from cpuinfo text passed in
 * directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/ProcessorCores.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace platform {
namespace {

using testing_support::TemporaryDirectory;

// One processor of an invented machine. A core number is unique only within its package, so it
// takes both to tell one physical core from another.
struct Processor {
  int number;
  int package;
  int core;
  const char* online;  // nullptr: no `online` file, as the first processor has
};

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text << "\n";
}

// Writes a cpuN folder for each processor under root, with its package and core ids as text files.
// Root must be fresh for each machine, since files of an earlier one would stay and be counted.
void writeTopology(const std::filesystem::path& root, const std::vector<Processor>& processors) {
  for (const Processor& p : processors) {
    const auto folder = root / ("cpu" + std::to_string(p.number));
    writeFile(folder / "topology" / "physical_package_id", std::to_string(p.package));
    writeFile(folder / "topology" / "core_id", std::to_string(p.core));
    if (p.online) writeFile(folder / "online", p.online);
  }
  writeFile(root / "cpufreq" / "boost", "1");  // entries that are not processors are ignored
  writeFile(root / "possible", "0-7");
}

TEST(ProcessorCoresTest, CountsCoresNotHardwareThreads) {
  const auto everything = [](int) { return true; };
  struct Case {
    const char* name;
    std::vector<Processor> processors;
    std::function<bool(int)> allowed;
    int expected;
  };
  // In the first case processors 0 and 2 share core 0 while 1 and 3 share core 1, so four hardware
  // threads give 2. In the third the core ids repeat, but the pairs of package and core (0,0),
  // (0,1), (1,0) and (1,1) differ and give 4.
  const std::vector<Case> cases = {
      {"two threads per core",
       {{0, 0, 0, nullptr}, {1, 0, 1, "1"}, {2, 0, 0, "1"}, {3, 0, 1, "1"}},
       everything,
       2},
      {"one thread per core",
       {{0, 0, 0, nullptr}, {1, 0, 1, "1"}, {2, 0, 2, "1"}, {3, 0, 3, "1"}},
       everything,
       4},
      {"the same core ids on two packages",
       {{0, 0, 0, nullptr}, {1, 0, 1, "1"}, {2, 1, 0, "1"}, {3, 1, 1, "1"}},
       everything,
       4},
      {"offline processors",
       {{0, 0, 0, nullptr}, {1, 0, 1, "0"}, {2, 0, 2, "0"}, {3, 0, 3, "1"}},
       everything,
       2},
      {"only the processors this process may use",
       {{0, 0, 0, nullptr}, {1, 0, 1, "1"}, {2, 0, 2, "1"}, {3, 0, 3, "1"}},
       [](int cpu) { return cpu >= 2; },
       2},
  };
  for (const Case& c : cases) {
    TemporaryDirectory root;
    writeTopology(root.path(), c.processors);
    EXPECT_EQ(physicalCoresIn(root.path(), c.allowed), c.expected) << c.name;
  }
}

TEST(ProcessorCoresTest, AnUnreadableTopologyCountsNothingAndTheMachineAtLeastOne) {
  TemporaryDirectory root;
  EXPECT_EQ(physicalCoresIn(root.path() / "missing", [](int) { return true; }), 0);
  writeTopology(root.path(), {{0, 0, 0, nullptr}, {1, 0, 1, "1"}});
  // One missing core_id makes the whole count 0, although cpu0 is still readable: a partial count
  // would pass for a real one.
  std::filesystem::remove(root.path() / "cpu1" / "topology" / "core_id");
  EXPECT_EQ(physicalCoresIn(root.path(), [](int) { return true; }), 0) << "an incomplete topology";
  // This reads the machine running the test, so only the lower bound can be checked.
  EXPECT_GE(physicalCores(), 1);
}

TEST(ProcessorCoresTest, ATeamTakesAHardwareThreadOfEachCoreBeforeASecondOne) {
  // Builds a machine with one package and all processors online, where coreOf gives the core of
  // each processor.
  const auto machine = [](int processors, int (*coreOf)(int)) {
    std::vector<Processor> all;
    for (int cpu = 0; cpu < processors; ++cpu) all.push_back({cpu, 0, coreOf(cpu), "1"});
    return all;
  };
  const auto apart = [](int cpu) { return cpu % 4; };     // cpu N and N+4 share a core
  const auto together = [](int cpu) { return cpu / 2; };  // cpu 2N and 2N+1 share a core
  const auto alone = [](int cpu) { return cpu; };
  const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7};
  struct Case {
    const char* name;
    std::vector<Processor> processors;
    std::vector<int> allowed;
    int first;
    std::vector<int> expected;
  };
  // The order starts at first, wraps around and takes one thread of each core before any second
  // one. With siblings together and first 3, the round is 3, 4, 5, 6, 7, 0, 1, 2. Processors 3, 4,
  // 6 and 0 come first, each on a new core, then the siblings 5, 7, 1 and 2. A first that is not
  // allowed is left out of the result.
  const std::vector<Case> cases = {
      {"siblings numbered apart", machine(8, apart), all, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"siblings numbered apart, from a second thread", machine(8, apart), all, 6, {6, 7, 0, 1, 2, 3, 4, 5}},
      {"siblings numbered together", machine(8, together), all, 0, {0, 2, 4, 6, 1, 3, 5, 7}},
      {"siblings numbered together, from a second thread",
       machine(8, together),
       all,
       3,
       {3, 4, 6, 0, 5, 7, 1, 2}},
      {"a core with one thread allowed", machine(8, together), {1, 2, 3, 4}, 2, {2, 4, 1, 3}},
      {"one thread per core", machine(4, alone), {3, 1, 2}, 1, {1, 2, 3}},
      {"a first processor not allowed", machine(4, alone), {1, 2}, 0, {1, 2}},
  };
  for (const Case& c : cases) {
    TemporaryDirectory root;
    writeTopology(root.path(), c.processors);
    EXPECT_EQ(teamOrder(root.path(), c.allowed, c.first), c.expected) << c.name;
  }
  TemporaryDirectory unreadable;
  // Without core ids the order still starts at first and wraps around: 0, 1, 2 from 1 becomes 1,
  // 2, 0.
  EXPECT_EQ(teamOrder(unreadable.path(), {0, 1, 2}, 1), (std::vector<int>{1, 2, 0}))
      << "an unreadable topology keeps the order given";
}

}  // namespace
}  // namespace platform

// Spaces around the value are cut off. A key with nothing after its colon does not end the search:
// in the second case the empty model name gives way to Hardware.
TEST(ProcessorCoresTest, TheProcessorIsNamedByTheFirstKeyThatHasAValue) {
  const struct {
    const char* cpuinfo;
    std::optional<std::string> model;
  } cases[] = {
      {"processor\t: 0\nmodel name\t: AMD EPYC 7B13 \nflags\t: fpu\n", "AMD EPYC 7B13"},
      {"processor : 0\nmodel name :\nHardware : BCM2835\nModel : Raspberry Pi 4\n", "BCM2835"},
      {"processor : 0\nModel\t: Raspberry Pi 4 Model B", "Raspberry Pi 4 Model B"},
      {"processor : 0\nBogoMIPS : 108.00\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::processorModel(c.cpuinfo), c.model) << c.cpuinfo;
}
