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
#include "platform/desktop/DesktopEntryValue.hpp"

namespace platform {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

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
  if (desktopEntryValue(*text, "Hidden") == "true") return false;
  if (desktopEntryValue(*text, "X-GNOME-Autostart-enabled") == "false") return false;
  return desktopEntryValue(*text, "Exec") == desktopExecValue(executable_);
}

void AutostartEntry::install() const {
  files::createDirectories(file_.parent_path(), 0700);
  const auto temporary =
      file_.parent_path() / ("." + file_.filename().string() + "." + Uuid::random().string() + ".tmp");
  files::replaceAtomically(file_, temporary, contents(), 0644);
}

void AutostartEntry::remove() const {
  if (std::remove(file_.c_str()) != 0 && errno != ENOENT) throw PosixError::fromErrno("unlink", file_);
}

}  // namespace platform
