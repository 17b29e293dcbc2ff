#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ml/detail/FreeCores.hpp"

namespace platform::detail {
namespace {

TEST(FreeCoresTest, OtherProcessesBusyTimeTakesCoresAway) {
  struct Case {
    const char* name;
    double machineBusy;
    double ownBusy;
    double wall;
    int expected;
  };
  const Case cases[] = {
      {"idle machine", 0.0, 0.0, 1.0, 8},
      {"only this process busy, spinning threads included", 7.5, 7.5, 1.0, 8},
      {"four busy processes", 8.0, 4.0, 1.0, 4},
      {"half a core rounds to the nearest", 2.6, 0.0, 2.0, 7},
      {"more busy processes than cores", 20.0, 1.0, 1.0, 1},
      {"own time above the machine's from tick rounding", 1.0, 1.2, 1.0, 8},
      {"empty interval", 5.0, 0.0, 0.0, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(freeCoresOver(8, c.machineBusy, c.ownBusy, c.wall), c.expected) << c.name;
  }
}

// Only the processors this process may run on count: busy ones outside its affinity (the
// cores taskset or a container's cpuset leaves to others) take none of its cores.
TEST(FreeCoresTest, OnlyTheProcessorsThisProcessMayRunOnCount) {
  const std::string stat =
      "cpu  4000 0 400 9000 0 0 0 0 0 0\n"
      "cpu0 1000 0 100 100 0 0 0 0 0 0\n"
      "cpu1 1000 0 100 100 0 0 0 0 0 0\n"
      "cpu2 10 1 2 2000 5 3 4 6 0 0\n"
      "cpu3 20 0 0 2000 0 0 0 0 0 0\n"
      "cpu4 broken\n"
      "intr 12345 0 0\n"
      "procs_running 7\n"
      "procs_blocked 0\n";
  struct Case {
    const char* name;
    std::set<int> allowed;
    std::optional<double> busyTicks;
    bool everyProcessorAllowed;
  };
  const Case cases[] = {
      {"every processor", {0, 1, 2, 3, 4}, 2200 + 26 + 20, true},
      {"the two quiet ones (iowait and idle are not busy)", {2, 3}, 26 + 20, false},
      {"a processor without a line", {9}, std::nullopt, false},
      {"a processor whose line cannot be read", {4}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::istringstream in(stat);
    const std::optional<ProcessorStat> reading =
        readProcessorStat(in, [&](int cpu) { return c.allowed.count(cpu) > 0; });
    ASSERT_EQ(reading.has_value(), c.busyTicks.has_value()) << c.name;
    if (!reading) continue;
    EXPECT_DOUBLE_EQ(reading->busyTicks, *c.busyTicks) << c.name;
    EXPECT_EQ(reading->runnable, 7) << c.name;
    EXPECT_EQ(reading->everyProcessorAllowed, c.everyProcessorAllowed) << c.name;
  }
}

// The machine's run queue counts threads on every processor: a process confined to cores 4-7
// beside a build on cores 0-1 would think the build takes its cores.
TEST(FreeCoresTest, OnlyThreadsReadyToRunOnAllowedProcessorsCount) {
  // A thread's stat line: state, then fields 4-38, then the processor it last ran on (field 39).
  const auto line = [](const std::string& name, const std::string& state, const std::string& processor) {
    std::string text = "4242 (" + name + ") " + state;
    for (int field = 4; field <= 38; ++field) text += " " + std::to_string(field);
    return text + processor + " 0 0 0 0 0 0 0 0 0 0 0 0 0";
  };
  struct Case {
    const char* name;
    std::string line;
    bool expected;
  };
  const Case cases[] = {
      {"running on an allowed processor", line("cc1plus", "R", " 5"), true},
      {"running on another processor", line("cc1plus", "R", " 1"), false},
      {"asleep on an allowed processor", line("cc1plus", "S", " 5"), false},
      {"a name with spaces and parentheses", line("a (b) R 1", "R", " 6"), true},
      {"a sleeping thread named like a running one", line("x) R (y", "S", " 6"), false},
      {"a line cut before the processor counts as running", "4242 (old) R 1 2 3", true},
      {"no name", "4242 R 1 2", false},
  };
  const auto coresFourToSeven = [](int cpu) { return cpu >= 4 && cpu <= 7; };
  for (const Case& c : cases) EXPECT_EQ(runnableOn(c.line, coresFourToSeven), c.expected) << c.name;
}

TEST(FreeCoresTest, ThreadsReadyToRunElsewhereTakeCoresAway) {
  struct Case {
    const char* name;
    int runnable;
    int ownRunnable;
    int expected;
  };
  const Case cases[] = {
      {"only this process's threads", 3, 3, 8},
      {"four threads of other processes", 6, 2, 4},
      {"more than the cores", 40, 1, 1},
      {"own count above the machine's (read a moment apart)", 1, 2, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(freeCoresAmong(8, c.runnable, c.ownRunnable), c.expected) << c.name;
}

// A machine of eight cores whose readings are `samples`, one per reading in order, at the
// time `time` holds: it notes whether each reading asked for the run queue.
struct ScriptedMachine {
  ScriptedMachine(std::chrono::steady_clock::time_point start, std::vector<FreeCores::Sample> readings)
      : time(start), samples(std::move(readings)) {}
  ScriptedMachine(const ScriptedMachine&) = delete;
  ScriptedMachine& operator=(const ScriptedMachine&) = delete;

  std::chrono::steady_clock::time_point time;
  std::vector<FreeCores::Sample> samples;
  std::size_t taken = 0;
  std::vector<bool> runQueueRead;
  FreeCores cores{8, [this] { return time; },
                  [this](std::chrono::steady_clock::time_point, bool withRunQueue) {
                    runQueueRead.push_back(withRunQueue);
                    return std::optional<FreeCores::Sample>(samples.at(taken++));
                  }};
};

// A reading after a pause describes the machine now: a minute ago four other processes were
// busy throughout, and now none are; the minute's average would still take four cores away.
TEST(FreeCoresTest, AReadingAfterAPauseIsTakenFromTheMachineNow) {
  using namespace std::chrono_literals;
  const auto start = std::chrono::steady_clock::time_point{} + 1h;
  ScriptedMachine machine{
      start,
      {
          {.time = start, .machineBusySeconds = 0, .ownBusySeconds = 0, .runnable = 5, .ownRunnable = 1},
          // a minute later: 240 s of others' processor time, and now only this process runs
          {.time = start + 60s,
           .machineBusySeconds = 240,
           .ownBusySeconds = 0,
           .runnable = 2,
           .ownRunnable = 2},
          // half a second later: four others again, for the whole interval
          {.time = start + 60500ms,
           .machineBusySeconds = 242,
           .ownBusySeconds = 0,
           .runnable = 2,
           .ownRunnable = 2},
      }};
  FreeCores& cores = machine.cores;
  EXPECT_EQ(cores.now(), 4) << "the first reading comes from the run queue";
  machine.time = start + 50ms;
  EXPECT_EQ(cores.now(), 4) << "within the interval, the last answer, without a reading";
  EXPECT_EQ(machine.taken, 1u);
  machine.time = start + 60s;
  EXPECT_EQ(cores.now(), 8) << "a minute-old interval is stale: the run queue now says all are free";
  machine.time = start + 60500ms;
  EXPECT_EQ(cores.now(), 4) << "a recent interval says how busy the machine is";
  EXPECT_EQ(machine.runQueueRead, (std::vector<bool>{true, true, false}))
      << "the run queue is read only when it is used";
}

// While this process's threads above normal priority keep four busy processes off the cores,
// those processes get no processor time: the interval finds every core free, but their
// threads still wait in the run queue, and that reading counts them. It takes no part in the
// interval readings.
TEST(FreeCoresTest, ThreadsWaitingForTheCoresCountThoughTheyGotNoTime) {
  using namespace std::chrono_literals;
  const auto start = std::chrono::steady_clock::time_point{} + 1h;
  ScriptedMachine machine{
      start,
      {
          {.time = start, .machineBusySeconds = 0, .ownBusySeconds = 0, .runnable = 1, .ownRunnable = 1},
          // this process's raised threads ran on all eight cores, the four others waited
          {.time = start + 500ms,
           .machineBusySeconds = 4,
           .ownBusySeconds = 4,
           .runnable = 13,
           .ownRunnable = 9},
          // the run queue's reading (its busy figures would spoil an interval that began with it)
          {.time = start + 500ms,
           .machineBusySeconds = 100,
           .ownBusySeconds = 0,
           .runnable = 13,
           .ownRunnable = 9},
          // lowered again, the others got five cores' time over the next 200 ms
          {.time = start + 700ms,
           .machineBusySeconds = 6,
           .ownBusySeconds = 5,
           .runnable = 5,
           .ownRunnable = 1},
      }};
  FreeCores& cores = machine.cores;
  EXPECT_EQ(cores.now(), 8);
  machine.time = start + 500ms;
  EXPECT_EQ(cores.now(), 8) << "the others got no time";
  EXPECT_EQ(cores.unwantedNow(), 4) << "but four of their threads wait";
  machine.time = start + 700ms;
  EXPECT_EQ(cores.now(), 3) << "the interval runs from the last interval reading, not the run queue's";
  EXPECT_EQ(machine.runQueueRead, (std::vector<bool>{true, false, true, false}));
}

TEST(FreeCoresTest, AnUnreadableMachineLeavesEveryCore) {
  FreeCores cores(
      6, [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::steady_clock::time_point, bool) { return std::optional<FreeCores::Sample>(); });
  EXPECT_EQ(cores.now(), 6);
  EXPECT_EQ(cores.unwantedNow(), 6);
}

}  // namespace
}  // namespace platform::detail
