/*
 * Chooses the Qt platform from the environment, the X server and the command line, then stores it
 * in QT_QPA_PLATFORM. Qt reads that variable when its application object is created, so apply has
 * to run before then.
 */
#include "Quedra/app/DisplayRequirement.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Quedra/system/LaunchOptions.hpp"
#include "platform/desktop/X11Session.hpp"

namespace quedra {

DisplayRequirement::Decision DisplayRequirement::decide(const std::vector<std::string>& arguments) const {
  // An explicit "xcb" is not kept unchecked: it falls through and still needs a reachable server.
  if (chosenPlatform && *chosenPlatform != "xcb") return Decision::keepChosen;
  if (x11Reachable) return Decision::useX11;
  // The probe parses as menuBar but opens no window, so it is told apart here and runs offscreen
  // instead of being refused.
  const bool probe = std::find(arguments.begin(), arguments.end(), "--ownership-probe") != arguments.end();
  const bool application = LaunchOptions::parse(arguments).mode == LaunchMode::menuBar && !probe;
  return application ? Decision::refuse : Decision::offscreen;
}

bool DisplayRequirement::apply(int argc, char** argv) {
  DisplayRequirement requirement;
  if (const char* chosen = std::getenv("QT_QPA_PLATFORM"); chosen && *chosen)
    requirement.chosenPlatform = chosen;
  requirement.x11Reachable = platform::desktop::x11DisplayReachable();
  switch (requirement.decide(std::vector<std::string>(argv, argv + argc))) {
    case Decision::keepChosen:
      return true;
    case Decision::useX11:
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      return true;
    case Decision::offscreen:
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      return true;
    case Decision::refuse:
      std::fprintf(stderr, "%s\n", kRefusal);
      std::fflush(stderr);
      return false;
  }
  return false;
}

}  // namespace quedra
