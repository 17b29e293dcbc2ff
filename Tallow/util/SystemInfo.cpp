/*
 * Resolves user-typed paths and describes the host from what the system publishes. The processor
 * table is parsed once into a static map from which the field lookups are served, while the
 * processor name and machine model have statics of their own. C++ initializes such statics once
 * even when first calls race, and the accessors hand out references to them.
 */
#include "Tallow/util/SystemInfo.hpp"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/core/Paths.hpp"
#include "platform/core/ProcessorCores.hpp"

namespace tallow {
namespace {

std::map<std::string, std::string> cpuInfo() {
  std::map<std::string, std::string> out;
  std::ifstream in("/proc/cpuinfo");
  std::set<std::string> physical;
  int processors = 0;
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (key == "processor") ++processors;
    if (key == "core id") physical.insert(value);
    // The file repeats its keys for each logical processor; emplace keeps the values of the first.
    out.emplace(key, value);
  }
  // The hardware count steps in when no "processor" line was read, as when the file cannot be
  // opened.
  out["threads"] =
      std::to_string(processors > 0 ? processors : static_cast<int>(std::thread::hardware_concurrency()));
  // Without a "cpu cores" line, distinct core ids are counted, so ids 0, 0, 1, 1 give 2; without
  // ids the processor count is used.
  if (!out.count("cpu cores"))
    out["cpu cores"] = std::to_string(physical.empty() ? processors : physical.size());
  return out;
}

const std::map<std::string, std::string>& cachedInfo() {
  static const std::map<std::string, std::string> info = cpuInfo();
  return info;
}

const std::string& field(const std::string& key) {
  // Being static, this can be returned by reference for an absent key.
  static const std::string empty;
  const auto& info = cachedInfo();
  const auto found = info.find(key);
  return found == info.end() ? empty : found->second;
}

}  // namespace

std::string resolveAbsolutePath(const std::string& path) {
  std::string expanded = path;
  if (!path.empty() && path.front() == '~') {
    const std::size_t slash = path.find('/');
    // For "~dev/x" the slash is at 4, so the user is "dev" and "/x" is appended to that home. A
    // bare "~" gives an empty name and means the current user.
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home;
    if (user.empty()) {
      home = platform::paths::home().string();
    } else if (const passwd* entry = ::getpwnam(user.c_str())) {
      home = entry->pw_dir;
    }
    // If no home is found the tilde stays, and the path is treated as relative below.
    if (!home.empty()) expanded = home + (slash == std::string::npos ? "" : path.substr(slash));
  }
  if (!expanded.empty() && expanded.front() == '/') return expanded;
  return (std::filesystem::current_path() / expanded).string();
}

const std::string& SystemInfo::processor() {
  static const std::string name = platform::processorModel().value_or("");
  return name;
}
const std::string& SystemInfo::cores() { return field("cpu cores"); }
const std::string& SystemInfo::threads() { return field("threads"); }
const std::string& SystemInfo::vendor() { return field("vendor_id"); }
const std::string& SystemInfo::family() { return field("cpu family"); }
const std::string& SystemInfo::hwModel() {
  static const std::string model = [] {
    std::ifstream in("/sys/devices/virtual/dmi/id/product_name");
    std::string line;
    // An unreadable file leaves the line empty, and that empty text is kept for the life of the
    // process.
    std::getline(in, line);
    return line;
  }();
  return model;
}

}  // namespace tallow
