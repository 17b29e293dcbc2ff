// Whether this process can reach an X server (a native X11 session or XWayland), and
// whether the desktop session is a Wayland one. Thread-safe.
#pragma once

namespace platform::desktop {

// True when the display named by $DISPLAY accepts a connection now. Opens and closes a
// connection of its own; writes nothing.
bool x11DisplayReachable();

// True when the session is Wayland: XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY names
// a compositor. There X key grabs and synthesized keys reach only XWayland's windows.
bool waylandSession();

}  // namespace platform::desktop
