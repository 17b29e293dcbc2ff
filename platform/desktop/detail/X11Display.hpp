// The process's own connection to the X server for window queries and synthesized keys,
// opened from $DISPLAY on first use and kept for the life of the process. Queries go
// through its XCB side, whose errors come back with each reply instead of reaching Xlib's
// process-wide error handler (which would end the process on a window that just closed).
//
// Thread-safe: every use runs under one lock.
#pragma once

#include <functional>

struct _XDisplay;
struct xcb_connection_t;

namespace platform::desktop::detail {

struct X11Connection {
  _XDisplay* display;
  xcb_connection_t* connection;
  unsigned root;  // the default screen's root window
};

// Runs `work` with the open connection under the lock. Returns false without running it
// when no X server can be reached (no $DISPLAY, or the server refused the connection).
bool withX11Connection(const std::function<void(const X11Connection& x11)>& work);

// Opens a connection of its own whose events XCB delivers; false when no X server can
// be reached. The caller closes it with closeX11Connection.
bool openX11Connection(X11Connection& x11);
void closeX11Connection(X11Connection& x11);

}  // namespace platform::desktop::detail
