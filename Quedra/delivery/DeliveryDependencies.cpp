/*
 * Fills the replaceable operations of delivery with the desktop's own. Questions about the window
 * in front are answered afresh at each call, while the focus watch is state that two operations
 * share. modifiersChecker and eventPoster stay empty, which leaves the built-in wait and key
 * sending in force.
 */
#include "Quedra/delivery/DeliveryDependencies.hpp"

#include <unistd.h>

#include "Quedra/delivery/PasteboardWriting.hpp"
#include "platform/desktop/ApplicationIdentity.hpp"
#include "platform/desktop/FocusWatch.hpp"
#include "platform/desktop/FrontmostWindow.hpp"
#include "platform/desktop/Keyboard.hpp"

namespace quedra {
namespace {

std::optional<platform::desktop::ApplicationIdentity> frontmostIdentity(
    std::optional<pid_t> pid = std::nullopt) {
  const auto front = platform::desktop::frontmostWindow();
  // With a `pid` given, the frontmost window must belong to it; a window that names no process has
  // an empty pid and does not match.
  if (!front || (pid && front->pid != pid)) return std::nullopt;
  return platform::desktop::identifyApplication(*front);
}

}  // namespace

DeliveryDependencies DeliveryDependencies::production() {
  DeliveryDependencies dependencies;
  dependencies.targetResolver = &PasteTarget::capture;
  dependencies.pasteboard = makeGeneralPasteboard();
  // An X11 session lets every client read the accessibility tree; pasting needs XTest.
  dependencies.permissionChecker = &platform::desktop::canSendKeys;
  dependencies.destinationName = [](std::int32_t pid) -> std::optional<std::string> {
    // 0: the target's window names no process; it is still the frontmost one.
    const auto identity = pid ? frontmostIdentity(pid) : frontmostIdentity();
    // The name found through the frontmost window wins. A process whose window is not in front, or
    // has no name there, falls back to its process name.
    if (identity && !identity->name.empty()) return identity->name;
    if (!pid) return std::nullopt;
    return platform::desktop::processName(pid);
  };
  dependencies.quedraIsFrontmost = [] {
    const auto front = platform::desktop::frontmostWindow();
    return front && front->pid == ::getpid();
  };
  dependencies.frontmostApp = []() -> std::optional<DestinationApp> {
    const auto identity = frontmostIdentity();
    if (!identity) return std::nullopt;
    return DestinationApp::make(identity->identifier, identity->name);
  };
  dependencies.modifierKeysDown = &platform::desktop::modifierKeysDown;
  // Both functions hold the same FocusWatch, so the second can ask about the window the first
  // began to watch. Copies of the dependencies share it too.
  const auto focus = std::make_shared<platform::desktop::FocusWatch>();
  dependencies.focusBetweenPastes = {[focus](std::uint32_t window) { focus->watch(window); },
                                     [focus](std::uint32_t window) { return focus->focusStayedIn(window); }};
  return dependencies;
}

}  // namespace quedra
