// Whether this process can reach an X server (a native X11 session or XWayland).
// Thread-safe.
#pragma once

namespace platform::desktop {

// True when the display named by $DISPLAY accepts a connection now. Opens and closes a
// connection of its own; writes nothing.
bool x11DisplayReachable();

}  // namespace platform::desktop
