// Which Qt platform the process starts on, decided before anything else runs: the tray
// application needs an X server (global shortcuts, synthesized keys and the focused
// window are X11's), the command-line modes need none. Main thread, before the Qt
// application exists.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quedra {

struct DisplayRequirement {
  // What the environment offers.
  std::optional<std::string> chosenPlatform;  // QT_QPA_PLATFORM, when set and not empty
  bool x11Reachable = false;

  enum class Decision {
    keepChosen,  // an explicitly chosen platform is respected
    useX11,      // "xcb": also under Wayland, through XWayland
    offscreen,   // a command-line mode without a display
    refuse,      // the application without an X server: print kRefusal, exit 1
  };

  static constexpr const char* kRefusal =
      "Quedra needs an X11 session (XWayland counts), and no X display could be opened.";

  // For the command line `arguments` (the executable first).
  Decision decide(const std::vector<std::string>& arguments) const;

  // Reads the environment and the X server, and applies the decision to QT_QPA_PLATFORM.
  // False when the process must stop (the refusal is printed on standard error).
  static bool apply(int argc, char** argv);
};

}  // namespace quedra
