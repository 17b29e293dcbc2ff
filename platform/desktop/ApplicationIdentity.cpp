#include "platform/desktop/ApplicationIdentity.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/desktop/DesktopEntryValue.hpp"

namespace platform::desktop {
namespace {

namespace fs = std::filesystem;

struct DesktopEntry {
  std::string id;
  std::string name;
  std::string startupWMClass;
};

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications.
std::vector<fs::path> applicationFolders() {
  std::vector<fs::path> folders;
  if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home)
    folders.emplace_back(fs::path(home) / "applications");
  else if (const char* user = std::getenv("HOME"); user && *user)
    folders.emplace_back(fs::path(user) / ".local/share/applications");
  std::string dirs = std::getenv("XDG_DATA_DIRS") && *std::getenv("XDG_DATA_DIRS")
                         ? std::getenv("XDG_DATA_DIRS")
                         : "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= dirs.size();) {
    const auto colon = std::min(dirs.find(':', start), dirs.size());
    if (colon > start) folders.emplace_back(fs::path(dirs.substr(start, colon - start)) / "applications");
    start = colon + 1;
  }
  return folders;
}

// The Name and StartupWMClass of the [Desktop Entry] group (untranslated keys only).
DesktopEntry readEntry(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream contents;
  contents << in.rdbuf();
  const std::string text = contents.str();
  return {file.stem().string(), desktopEntryValue(text, "Name").value_or(""),
          desktopEntryValue(text, "StartupWMClass").value_or("")};
}

// Desktop entries found by file name or StartupWMClass, for a window class. The folders are
// read once per class: applications are installed rarely, dictations happen often.
std::optional<DesktopEntry> desktopEntry(const std::string& instance, const std::string& className) {
  static std::mutex lock;
  static std::map<std::string, std::optional<DesktopEntry>> cache;
  const std::string key = instance + '\n' + className;
  std::lock_guard guard(lock);
  if (const auto cached = cache.find(key); cached != cache.end()) return cached->second;
  std::optional<DesktopEntry> found;
  const std::vector<std::string> stems{className, lowered(className), instance, lowered(instance)};
  for (const auto& folder : applicationFolders()) {
    for (const auto& stem : stems) {
      if (stem.empty()) continue;
      const fs::path file = folder / (stem + ".desktop");
      std::error_code error;
      if (fs::is_regular_file(file, error)) {
        found = readEntry(file);
        break;
      }
    }
    if (found) break;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (it->path().extension() != ".desktop") continue;
      auto entry = readEntry(it->path());
      if (!className.empty() && entry.startupWMClass == className) {
        found = std::move(entry);
        break;
      }
    }
    if (found) break;
  }
  cache[key] = found;
  return found;
}

// The title's first line without surrounding blanks, cut to a length a status line can
// show (at a character boundary).
std::string shownTitle(const std::string& title) {
  constexpr std::size_t kLongest = 60;
  std::string line = title.substr(0, title.find('\n'));
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
  if (line.size() <= kLongest) return line;
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return line.substr(0, cut) + "\u2026";
}

}  // namespace

std::optional<std::string> processName(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!in || !std::getline(in, name)) return std::nullopt;
  return name;
}

std::optional<ApplicationIdentity> identifyApplication(const FrontmostWindow& window) {
  if (const auto entry = desktopEntry(window.instanceName, window.className)) {
    return ApplicationIdentity{entry->id, entry->name.empty() ? window.className : entry->name};
  }
  const std::string title = shownTitle(window.title);
  if (!window.className.empty())
    return ApplicationIdentity{window.className, title.empty() ? window.className : title};
  if (!title.empty() && window.pid) {
    if (const auto command = processName(*window.pid)) return ApplicationIdentity{*command, title};
  }
  if (!window.pid) return std::nullopt;
  const auto command = processName(*window.pid);
  if (!command) return std::nullopt;
  return ApplicationIdentity{*command, *command};
}

}  // namespace platform::desktop
