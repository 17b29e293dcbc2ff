/*
 * Finds the window the user is working in and gathers its identity from X properties. The window
 * manager's answer on the root window is tried first; failing that, the input focus is followed up
 * the window tree to a client window. All lookups share the connection lent to one callback, and
 * the result is filled only at its end, so an early return leaves it empty.
 */
#include "platform/desktop/FrontmostWindow.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/desktop/detail/X11Display.hpp"
#include "platform/desktop/detail/X11Properties.hpp"

namespace platform::desktop {
namespace {

using detail::X11Connection;

// The top-level client window at or above `window`: the first one that carries WM_CLASS
// or _NET_WM_PID, else `window` itself.
xcb_window_t clientWindow(const X11Connection& x11, xcb_window_t window) {
  const xcb_atom_t wmClass = XCB_ATOM_WM_CLASS, pidAtom = detail::atom(x11, "_NET_WM_PID");
  // Climbs parent by parent and stops short of the root. With the focus in an unmarked child whose
  // parent carries WM_CLASS, the second pass returns the parent.
  for (xcb_window_t current = window; current != XCB_NONE && current != x11.root;) {
    if (detail::hasProperty(x11, current, wmClass) || detail::hasProperty(x11, current, pidAtom))
      return current;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(x11.connection, xcb_query_tree(x11.connection, current), nullptr), &std::free);
    // No reply, for instance because the window was destroyed meanwhile, ends the climb; the
    // caller then gets the window it started from.
    if (!tree) break;
    current = tree->parent;
  }
  return window;
}

std::optional<xcb_window_t> inputFocus(const X11Connection& x11) {
  std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
      xcb_get_input_focus_reply(x11.connection, xcb_get_input_focus(x11.connection), nullptr), &std::free);
  // None and PointerRoot (1) name no window.
  if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
      focus->focus == x11.root)
    return std::nullopt;
  return focus->focus;
}

// Whether `window` is `ancestor` or lies inside it.
bool isWithin(const X11Connection& x11, xcb_window_t window, xcb_window_t ancestor) {
  for (xcb_window_t current = window; current != XCB_NONE && current != x11.root;) {
    // Compared before climbing, so a window counts as within itself.
    if (current == ancestor) return true;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(x11.connection, xcb_query_tree(x11.connection, current), nullptr), &std::free);
    if (!tree) break;
    current = tree->parent;
  }
  return false;
}

std::optional<xcb_window_t> activeWindow(const X11Connection& x11) {
  const auto active = detail::windowProperty(x11, x11.root, detail::atom(x11, "_NET_ACTIVE_WINDOW"));
  // The property can exist and hold None; that too falls through to the input focus.
  if (active && *active != XCB_NONE) return active;
  const auto focus = inputFocus(x11);
  if (!focus) return std::nullopt;
  return clientWindow(x11, *focus);
}

}  // namespace

std::optional<FrontmostWindow> frontmostWindow() {
  std::optional<FrontmostWindow> result;
  detail::withX11Connection([&](const X11Connection& x11) {
    const auto window = activeWindow(x11);
    if (!window) return;
    FrontmostWindow found;
    found.window = *window;
    if (const auto pid = detail::cardinalProperty(x11, *window, detail::atom(x11, "_NET_WM_PID"));
        pid && *pid > 0)
      found.pid = static_cast<pid_t>(*pid);
    // WM_CLASS holds two NUL-terminated strings: the instance, then the class.
    const std::string wmClass = detail::stringProperty(x11, *window, XCB_ATOM_WM_CLASS);
    found.instanceName = wmClass.c_str();
    // With "gedit\0Gedit\0", 12 bytes, the first NUL is at 5 and the class starts at 6. With only
    // "gedit\0", 6 is not below the size 6 and the class stays empty.
    if (const auto end = wmClass.find('\0'); end != std::string::npos && end + 1 < wmClass.size())
      found.className = wmClass.c_str() + end + 1;
    found.title = detail::stringProperty(x11, *window, detail::atom(x11, "_NET_WM_NAME"),
                                         detail::atom(x11, "UTF8_STRING"));
    if (found.title.empty()) found.title = detail::stringProperty(x11, *window, XCB_ATOM_WM_NAME);
    // Asked separately: a window named by the root property need not hold the keyboard focus.
    const auto focus = inputFocus(x11);
    found.hasInputFocus = focus && isWithin(x11, *focus, *window);
    result = std::move(found);
  });
  return result;
}

}  // namespace platform::desktop
