#include "platform/desktop/detail/X11Display.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>

namespace platform::desktop::detail {

bool openX11Connection(X11Connection& x11) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  xcb_connection_t* connection = XGetXCBConnection(display);
  XSetEventQueueOwner(display, XCBOwnsEventQueue);
  x11 = {display, connection, static_cast<unsigned>(DefaultRootWindow(display))};
  return true;
}

void closeX11Connection(X11Connection& x11) {
  if (x11.display) XCloseDisplay(x11.display);
  x11 = {nullptr, nullptr, 0};
}

bool withX11Connection(const std::function<void(const X11Connection& x11)>& work) {
  static std::mutex lock;
  static X11Connection shared{nullptr, nullptr, 0};
  std::lock_guard guard(lock);
  // A failed attempt is tried again next time: the server may have come up meanwhile.
  if (!shared.display && !openX11Connection(shared)) return false;
  work(shared);
  // Nobody reads this connection's events; errors of requests sent without a reply end up
  // there and are dropped here.
  while (xcb_generic_event_t* event = xcb_poll_for_event(shared.connection)) std::free(event);
  return true;
}

}  // namespace platform::desktop::detail
