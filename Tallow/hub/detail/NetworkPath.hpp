// Internal to Tallow/hub: the machine's network path read from the kernel's route tables
// and interface states. Connected means a usable default route (IPv4 or IPv6) through a
// non-loopback interface whose operational state is not down. Linux has no notion of an
// expensive or constrained path; both stay false. Pure parsing functions are reentrant;
// `readNetworkPath` reads files and is reentrant too.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace tallow::detail {

struct NetworkPath {
  bool satisfied = false;
  bool expensive = false;
  bool constrained = false;
};

// Where the kernel publishes what the path is made of; tests point these at sample files.
struct NetworkPathSources {
  std::filesystem::path ipv4Routes = "/proc/net/route";
  std::filesystem::path ipv6Routes = "/proc/net/ipv6_route";
  std::filesystem::path interfaces = "/sys/class/net";
};

// Interfaces holding an up, non-rejecting default route in the text of /proc/net/route
// (header line first) or /proc/net/ipv6_route (no header). Loopback ("lo") never counts;
// malformed lines are skipped.
std::set<std::string> ipv4DefaultRouteInterfaces(std::string_view table);
std::set<std::string> ipv6DefaultRouteInterfaces(std::string_view table);

// The text of /sys/class/net/<interface>/operstate: "up", and "unknown" (what tunnels and
// many virtual devices report), count as up; "down", "lowerlayerdown", "notpresent",
// "dormant" and "testing" do not.
bool isOperationallyUp(std::string_view operstate);

// The path from the files in `sources`. A missing route table counts as holding no route;
// a missing operstate file counts as up (the route table already names the interface).
NetworkPath readNetworkPath(const NetworkPathSources& sources);

}  // namespace tallow::detail
