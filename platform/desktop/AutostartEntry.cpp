#include "platform/desktop/AutostartEntry.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Uuid.hpp"

namespace platform {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Value of `key` in the "[Desktop Entry]" group, when present.
std::optional<std::string> entryValue(const std::string& contents, std::string_view key) {
  std::istringstream lines(contents);
  std::string line;
  bool inEntryGroup = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      inEntryGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntryGroup) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(0, equals);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name != key) continue;
    std::string value = line.substr(equals + 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    return value;
  }
  return std::nullopt;
}

}  // namespace

AutostartEntry::AutostartEntry(std::filesystem::path file, std::string name, std::filesystem::path executable)
    : file_(std::move(file)), name_(std::move(name)), executable_(std::move(executable)) {}

std::filesystem::path AutostartEntry::defaultFolder() { return paths::configuration() / "autostart"; }

std::string desktopExecValue(const std::filesystem::path& program) {
  const std::string text = program.string();
  std::string escaped;
  bool quote = false;
  for (char c : text) {
    if (kReserved.find(c) != std::string_view::npos) quote = true;
    if (c == '%') {
      escaped += "%%";
      continue;
    }
    escaped += c;
  }
  if (!quote) return escaped;
  // Inside quotes the desktop-entry rules escape ", `, $ and \ with a backslash, and the
  // key-file layer then doubles every backslash once more.
  std::string quoted = "\"";
  for (char c : escaped) {
    if (c == '"' || c == '`' || c == '$') {
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      quoted += "\\\\\\\\";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string AutostartEntry::contents() const {
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=" + name_ + "\n";
  text += "Exec=" + desktopExecValue(executable_) + "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

bool AutostartEntry::isEnabled() const {
  std::optional<std::string> text;
  try {
    text = files::read(file_);
  } catch (const Error&) {
    return false;
  }
  if (!text) return false;
  if (entryValue(*text, "Hidden") == "true") return false;
  if (entryValue(*text, "X-GNOME-Autostart-enabled") == "false") return false;
  return entryValue(*text, "Exec") == desktopExecValue(executable_);
}

void AutostartEntry::install() const {
  files::createDirectories(file_.parent_path(), 0700);
  const auto temporary = file_.parent_path() / ("." + file_.filename().string() + "." + Uuid::random().string() + ".tmp");
  files::replaceAtomically(file_, temporary, contents(), 0644);
}

void AutostartEntry::remove() const {
  if (std::remove(file_.c_str()) != 0 && errno != ENOENT) throw PosixError::fromErrno("unlink", file_);
}

}  // namespace platform
