// The window the user is working in and the process that owns it, read from the X
// server. Thread-safe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform::desktop {

struct FrontmostWindow {
  std::uint32_t window = 0;  // the X window id of the application's top-level window
  std::optional<pid_t> pid;  // its _NET_WM_PID, when the application publishes one
  std::string instanceName;  // WM_CLASS: the instance ("gedit")
  std::string className;     // WM_CLASS: the class ("Gedit")
  // The X input focus is this window or a window inside it, so typed keys reach it.
  bool hasInputFocus = false;
  // Its title (_NET_WM_NAME, else WM_NAME); may be empty.
  std::string title{};

  friend bool operator==(const FrontmostWindow&, const FrontmostWindow&) = default;
};

// The EWMH active window (_NET_ACTIVE_WINDOW) when the window manager publishes one;
// without a window manager, the top-level window that holds the keyboard focus. nullopt
// when no X server can be reached or no window is active.
std::optional<FrontmostWindow> frontmostWindow();

}  // namespace platform::desktop
