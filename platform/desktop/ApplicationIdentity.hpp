// What the desktop calls an application: its identifier and the name people read, found
// from a window's class and its process. Thread-safe.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/desktop/FrontmostWindow.hpp"

namespace platform::desktop {

struct ApplicationIdentity {
  // The desktop entry's id ("org.gnome.gedit") when one is installed for the window's
  // class; else the window's class, else the process's command name.
  std::string identifier;
  // The desktop entry's Name, else the window's title (a script's window class is only its
  // file name), else the window's class, else the command name; may be empty.
  std::string name;

  friend bool operator==(const ApplicationIdentity&, const ApplicationIdentity&) = default;
};

// nullopt when the window has no class and its process is unknown.
std::optional<ApplicationIdentity> identifyApplication(const FrontmostWindow& window);

// The command name of process `pid` (/proc/<pid>/comm); nullopt when it is not running.
std::optional<std::string> processName(pid_t pid);

}  // namespace platform::desktop
