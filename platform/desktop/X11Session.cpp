/*
 * Answers both questions afresh on each call from environment variables, the first also by a trial
 * connection; nothing is cached.
 */
#include "platform/desktop/X11Session.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace platform::desktop {

bool x11DisplayReachable() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  xcb_connection_t* connection = xcb_connect(name, nullptr);
  // xcb_connect reports failure through an object in an error state, so non-null alone proves
  // nothing, and a failed object still needs xcb_disconnect.
  const bool reachable = connection && xcb_connection_has_error(connection) == 0;
  if (connection) xcb_disconnect(connection);
  return reachable;
}

bool waylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* compositor = std::getenv("WAYLAND_DISPLAY");
  return (type && std::string_view(type) == "wayland") || (compositor && *compositor);
}

}  // namespace platform::desktop
