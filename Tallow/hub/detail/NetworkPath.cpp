/*
 * Parses the kernel's text tables into one answer: is there a default route that can carry
 * traffic. Each route table is split into lines and fields, filtered down to the interface names
 * of usable default routes, and the two sets are joined. Each remaining interface is then checked
 * against its operstate file, and one that passes is enough.
 */
#include "Tallow/hub/detail/NetworkPath.hpp"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace tallow::detail {
namespace {

constexpr unsigned kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned kRouteReject = 0x0200;  // RTF_REJECT

// The views point into `line`, so they are valid only as long as the table text behind it.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r\n", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t\r\n", start), line.size());
    out.push_back(line.substr(start, end - start));
    at = end;
  }
  return out;
}

// The whole text must be hexadecimal digits: "0003" gives 3, while an empty text or "3x" gives
// nothing.
std::optional<unsigned> hex(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool allZero(std::string_view text) {
  return !text.empty() && text.find_first_not_of('0') == std::string_view::npos;
}

// Calls `row` with the fields of every line after the first `skip` lines.
template <typename Row>
void forEachLine(std::string_view table, std::size_t skip, Row row) {
  std::size_t line = 0;
  while (!table.empty()) {
    const std::size_t end = std::min(table.find('\n'), table.size());
    if (line++ >= skip) row(fields(table.substr(0, end)));
    // The clamp covers a last line without a newline, where `end + 1` would pass the end of the
    // table.
    table.remove_prefix(std::min(end + 1, table.size()));
  }
}

bool usableDefault(std::string_view interface, std::string_view flags) {
  const auto value = hex(flags);
  // Flags 0003 pass, since the up bit is set and the reject bit clear; 0201 has both set and is
  // refused.
  return interface != "lo" && value && (*value & kRouteUp) && !(*value & kRouteReject);
}

std::string readFile(const std::filesystem::path& path, bool& found) {
  std::ifstream in(path);
  found = static_cast<bool>(in);
  std::ostringstream text;
  if (found) text << in.rdbuf();
  return text.str();
}

}  // namespace

std::set<std::string> ipv4DefaultRouteInterfaces(std::string_view table) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
  std::set<std::string> out;
  forEachLine(table, 1, [&](const std::vector<std::string_view>& f) {
    // The mask must be zero as well: a zero destination with another mask covers only part of the
    // address space. The size test comes first because f[7] is read after it.
    if (f.size() >= 8 && allZero(f[1]) && allZero(f[7]) && f[1].size() == 8 && usableDefault(f[0], f[3]))
      out.emplace(f[0]);
  });
  return out;
}

std::set<std::string> ipv6DefaultRouteInterfaces(std::string_view table) {
  // destination prefix-length source prefix-length next-hop metric refcount use flags iface
  std::set<std::string> out;
  forEachLine(table, 0, [&](const std::vector<std::string_view>& f) {
    if (f.size() >= 10 && f[0].size() == 32 && allZero(f[0]) && allZero(f[1]) && usableDefault(f[9], f[8]))
      out.emplace(f[9]);
  });
  return out;
}

bool isOperationallyUp(std::string_view operstate) {
  // Splitting into fields also drops the newline that ends the file's text.
  const auto state = fields(operstate);
  return !state.empty() && (state[0] == "up" || state[0] == "unknown");
}

NetworkPath readNetworkPath(const NetworkPathSources& sources) {
  bool found = false;
  std::set<std::string> interfaces = ipv4DefaultRouteInterfaces(readFile(sources.ipv4Routes, found));
  // An interface named in both tables stays in the set once, so its state is read once.
  interfaces.merge(ipv6DefaultRouteInterfaces(readFile(sources.ipv6Routes, found)));
  NetworkPath path;
  for (const auto& interface : interfaces) {
    const std::string operstate = readFile(sources.interfaces / interface / "operstate", found);
    // `found` now refers to this operstate file. A file that opens but is empty counts as down,
    // unlike a missing one.
    if (!found || isOperationallyUp(operstate)) path.satisfied = true;
  }
  return path;
}

}  // namespace tallow::detail
