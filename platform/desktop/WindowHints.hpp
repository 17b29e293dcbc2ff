// Hints to the window manager about one of this process's own windows. Thread-safe.
#pragma once

#include <cstdint>

namespace platform::desktop {

// Asks that `window` (an X window id) be left out of the taskbar and the window switcher
// (_NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER). Call it before the window is
// shown, and again once it is: a window manager reads the state when the window is mapped
// and afterwards only hears requests. Does nothing without an X server.
void skipTaskbarAndPager(std::uint32_t window);

// Whether `window` carries both states now.
bool skipsTaskbarAndPager(std::uint32_t window);

// Whether a compositing manager runs on the default screen (the owner of its _NET_WM_CM_S
// selection). Without one the see-through parts of a window show black. False without an
// X server.
bool compositorRunning();

}  // namespace platform::desktop
