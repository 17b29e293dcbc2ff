/*
 * Checks network detection from the bottom up: route-table text goes in as strings, then as files
 * in a temporary folder, then through a live monitor. The parsers turn a table into the set of
 * interfaces that carry a usable default route, and readNetworkPath combines that set with each
 * interface's operstate. NetworkStateActor turns the resulting path and the
 * CI_DISABLE_NETWORK_MONITOR variable into the offline answer, and NetworkMonitor feeds it from a
 * watcher thread. SamplePath stands in for the kernel's files, so its contents must be written
 * before a monitor or reader is given its sources.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "Tallow/hub/NetworkMonitor.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/pulse/WaitUntil.hpp"

namespace tallow {
namespace {

namespace fs = std::filesystem;
using detail::NetworkPathSources;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryDirectory;
using Names = std::set<std::string>;

// The IPv4 table starts with this line, and the parser drops the first line without looking at it.
// A table built without it would lose its first route.
constexpr const char* kIpv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// Destination and mask are both zero, which makes this a default route. Flags 0003 is up (1) plus
// gateway (2).
constexpr const char* kIpv4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
// A nonzero destination with mask 00FFFFFF, the little-endian form of a 24-bit prefix, so the row
// must not count as a default route although it is up.
constexpr const char* kIpv4Subnet = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
// The unreachable default route the kernel keeps on loopback.
constexpr const char* kIpv6LoopbackReject =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
// IPv6 rows have no header. The second field is the prefix length in hex, here 00 for a default
// route; the flags are the last field before the interface name, and 00000003 again means up plus
// gateway.
constexpr const char* kIpv6Default =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     wlan0\n";
// Prefix length 40 is hex for 64 bits, so this link-local route is no default even though its
// interface also has one in kIpv6Default.
constexpr const char* kIpv6Link =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001     wlan0\n";

// An interface is named only when destination and mask are zero, the up bit is set, the reject bit
// is not, and it is not loopback. Flags 0002 lack the up bit, and 0201 is up (0001) plus reject
// (0200). Mask 000000FF leaves eight significant bits, so a zero destination alone is not enough.
// Among the malformed rows one uses a space where a tab belongs and another has flags "zz", which
// is no hex number; both are passed over without an error.
TEST(NetworkPathTest, DefaultRoutesFromTheIpv4Table) {
  const struct {
    const char* name;
    std::string table;
    Names expected;
  } cases[] = {
      {"default and subnet", std::string(kIpv4Header) + kIpv4Default + kIpv4Subnet, {"eth0"}},
      {"subnet only", std::string(kIpv4Header) + kIpv4Subnet, {}},
      {"header only", kIpv4Header, {}},
      {"empty", "", {}},
      {"a default row in place of the header is not read", kIpv4Default, {}},
      {"default not up",
       std::string(kIpv4Header) + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n",
       {}},
      {"rejecting default",
       std::string(kIpv4Header) + "eth0\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n",
       {}},
      {"loopback default",
       std::string(kIpv4Header) + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n",
       {}},
      {"host route with zero mask bits elsewhere",
       std::string(kIpv4Header) + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n",
       {}},
      {"two interfaces, no final newline",
       std::string(kIpv4Header) + kIpv4Default + "wg0\t00000000\t00000000\t0001\t0\t0\t5\t00000000\t0\t0\t0",
       {"eth0", "wg0"}},
      {"malformed rows are skipped",
       std::string(kIpv4Header) + "eth0 00000000\nbroken\n" + "eth0\t00000000\t0\tzz\t0\t0\t0\t00000000\n",
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::ipv4DefaultRouteInterfaces(c.table), c.expected) << c.name;
}

// The reject route has a zero destination and prefix length like a real default, but its flags
// 00200200 contain the reject bit 0200 and its interface is lo. The link row comes first in two
// cases, which shows that the first row is read here, unlike in the IPv4 table.
TEST(NetworkPathTest, DefaultRoutesFromTheIpv6Table) {
  const struct {
    const char* name;
    std::string table;
    Names expected;
  } cases[] = {
      {"default through wlan0", std::string(kIpv6Link) + kIpv6Default + kIpv6LoopbackReject, {"wlan0"}},
      {"only the loopback reject route", std::string(kIpv6Link) + kIpv6LoopbackReject, {}},
      {"empty", "", {}},
      {"short row", "00000000000000000000000000000000 00 wlan0\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::ipv6DefaultRouteInterfaces(c.table), c.expected) << c.name;
}

// "unknown" counts as up because drivers that do not report their state leave it there, and
// treating it as down would put working interfaces offline. Other states, and empty text, count as
// down. The newline is part of what the kernel file returns, so the comparison has to cope with
// it.
TEST(NetworkPathTest, OperationalStates) {
  const struct {
    const char* operstate;
    bool up;
  } cases[] = {
      {"up\n", true},          {"unknown\n", true},  {"down\n", false},    {"lowerlayerdown\n", false},
      {"notpresent\n", false}, {"dormant\n", false}, {"testing\n", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(detail::isOperationallyUp(c.operstate), c.up) << c.operstate;
}

// Sample kernel files in a temporary folder.
struct SamplePath {
  // Must stay declared before sources, whose initializers build their paths from it; members are
  // initialized in declaration order.
  TemporaryDirectory folder;
  NetworkPathSources sources{folder / "route", folder / "ipv6_route", folder / "net"};

  void write(const std::string& ipv4, const std::string& ipv6) {
    testing_support::writeFile(sources.ipv4Routes, ipv4);
    testing_support::writeFile(sources.ipv6Routes, ipv6);
  }
  // Creates net/<interface>/operstate with the newline the kernel adds. An interface for which
  // this is not called has no state file at all, which differs from one that is down.
  void setOperstate(const std::string& interface, const std::string& state) {
    testing_support::writeFile(sources.interfaces / interface / "operstate", state + "\n");
  }
};

// The path is satisfied when at least one interface with a default route is not known to be down.
// With eth0 down and wlan0 up it is satisfied; an interface that is up without a default route
// does not help. A missing operstate file does not count against an interface.
TEST(NetworkPathTest, ReadsThePathFromTheKernelFiles) {
  const struct {
    const char* name;
    std::string ipv4;
    std::string ipv6;
    const char* eth0;   // operstate, or nullptr for no file
    const char* wlan0;  // operstate, or nullptr for no file
    bool satisfied;
  } cases[] = {
      {"IPv4 default, interface up", std::string(kIpv4Header) + kIpv4Default, "", "up", nullptr, true},
      {"IPv4 default, interface down", std::string(kIpv4Header) + kIpv4Default, "", "down", nullptr, false},
      {"IPv4 default, no operstate file", std::string(kIpv4Header) + kIpv4Default, "", nullptr, nullptr,
       true},
      {"IPv6 default only", kIpv4Header, std::string(kIpv6Default) + kIpv6LoopbackReject, nullptr, "dormant",
       false},
      {"IPv6 default, interface unknown", kIpv4Header, kIpv6Default, nullptr, "unknown", true},
      {"one of two defaults up", std::string(kIpv4Header) + kIpv4Default, kIpv6Default, "down", "up", true},
      {"no default route", std::string(kIpv4Header) + kIpv4Subnet, kIpv6LoopbackReject, "up", "up", false},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that an operstate file from an earlier case cannot decide a
    // later one.
    SamplePath sample;
    sample.write(c.ipv4, c.ipv6);
    if (c.eth0) sample.setOperstate("eth0", c.eth0);
    if (c.wlan0) sample.setOperstate("wlan0", c.wlan0);
    const auto path = detail::readNetworkPath(sample.sources);
    EXPECT_EQ(path.satisfied, c.satisfied) << c.name;
    // Route tables and operstate say nothing about cost or data limits, so neither flag may be set
    // from them.
    EXPECT_FALSE(path.expensive || path.constrained) << c.name;
  }
  SamplePath missing;  // no files at all: no route
  EXPECT_FALSE(detail::readNetworkPath(missing.sources).satisfied);
}

// Offline means not connected, unless the variable is exactly "1"; "0", "true" and the empty text
// leave the rule in force. An expensive or constrained connection is still a connection.
TEST(NetworkStateActorTest, OfflineRuleAndTheDisableVariable) {
  const struct {
    const char* name;
    bool connected, expensive, constrained;
    std::optional<std::string> disable;
    bool offline;
  } cases[] = {
      {"down", false, false, false, std::nullopt, true},
      {"down, disabled", false, false, false, "1", false},
      {"down, variable 0", false, false, false, "0", true},
      {"down, variable true", false, false, false, "true", true},
      {"down, variable empty", false, false, false, "", true},
      {"up", true, false, false, std::nullopt, false},
      {"up, expensive and constrained", true, true, true, std::nullopt, false},
  };
  ScopedEnvironment env;
  for (const auto& c : cases) {
    env.set("CI_DISABLE_NETWORK_MONITOR", c.disable);
    NetworkStateActor actor;
    // Before the first update the actor counts as connected, so code that asks early is not pushed
    // into offline mode.
    EXPECT_FALSE(actor.shouldUseOfflineMode()) << c.name << ": starts connected";
    actor.update(c.connected, c.expensive, c.constrained);
    EXPECT_EQ(actor.shouldUseOfflineMode(), c.offline) << c.name;
  }
}

// The state is asserted right after construction without waiting, so the constructor has to
// deliver the first path before it returns. A later startMonitoring must likewise deliver the new
// path before returning, although the monitor is already watching.
TEST(NetworkMonitorTest, DeliversThePathToItsStateAndRereadsItOnEveryStart) {
  ScopedEnvironment env;
  env.set("CI_DISABLE_NETWORK_MONITOR", std::nullopt);
  SamplePath sample;
  sample.write(std::string(kIpv4Header) + kIpv4Subnet, kIpv6LoopbackReject);
  NetworkMonitor monitor(sample.sources);
  EXPECT_TRUE(monitor.isWatching());
  EXPECT_TRUE(monitor.state().shouldUseOfflineMode());
  // The variable is changed with the monitor running and nothing restarted: the answer must follow
  // it at each query and not keep a value read earlier.
  env.set("CI_DISABLE_NETWORK_MONITOR", "1");
  EXPECT_FALSE(monitor.state().shouldUseOfflineMode());
  env.set("CI_DISABLE_NETWORK_MONITOR", "0");
  EXPECT_TRUE(monitor.state().shouldUseOfflineMode());

  // Replaces the subnet-only table by one with a default route. No operstate file exists for eth0,
  // so the route alone makes the path satisfied.
  sample.write(std::string(kIpv4Header) + kIpv4Default, "");
  monitor.startMonitoring();
  EXPECT_FALSE(monitor.state().shouldUseOfflineMode());
  EXPECT_TRUE(monitor.isWatching());
}

// Counting /proc/self/fd includes the descriptor that the iterator itself holds open. It is
// present in every count, so it cancels out when two counts are compared.
std::size_t entriesIn(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(NetworkMonitorTest, StartsOnceAndReleasesItsThreadAndDescriptors) {
  SamplePath sample;
  sample.write(kIpv4Header, "");
  // Both baselines are taken before the first monitor exists, because threads and descriptors of
  // the test process itself are part of the counts.
  const std::size_t threads = entriesIn("/proc/self/task");
  const std::size_t descriptors = entriesIn("/proc/self/fd");
  {
    std::vector<std::unique_ptr<NetworkMonitor>> monitors;
    for (int i = 0; i < 10; ++i) {
      monitors.push_back(std::make_unique<NetworkMonitor>(sample.sources));
      // Together with the assertion below this shows that repeated starts reuse the watcher: ten
      // monitors with three extra starts each add 10 threads, not 40.
      for (int again = 0; again < 3; ++again) monitors.back()->startMonitoring();
    }
    EXPECT_EQ(entriesIn("/proc/self/task"), threads + 10);  // one watcher each, however often started
  }
  // A joined thread's entry can outlive the join for a moment, until the kernel reaps it.
  EXPECT_TRUE(testing_support::waitUntil([&] { return entriesIn("/proc/self/task") == threads; }))
      << entriesIn("/proc/self/task") << " threads, " << threads << " before";
  // Needs no waiting, unlike the thread count: the descriptors must be closed by the time the
  // destructors return.
  EXPECT_EQ(entriesIn("/proc/self/fd"), descriptors);
}

// Uses the real tables, so it asserts only that one instance exists and watches. Whether the
// machine is online is left open, since the test must pass either way.
TEST(NetworkMonitorTest, TheSharedMonitorRunsOnTheMachinesOwnTables) {
  NetworkMonitor& shared = NetworkMonitor::shared();
  EXPECT_EQ(&shared, &NetworkMonitor::shared());
  shared.startMonitoring();
  EXPECT_TRUE(shared.isWatching());
}

}  // namespace
}  // namespace tallow
