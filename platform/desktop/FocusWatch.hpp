// Whether the keyboard focus stayed in one top-level window from one moment to a later
// one, read from the focus events the X server sends about that window. Many applications
// do not expose their text to the accessibility bus; with this, a paste can still tell
// that nothing else had the keyboard since the last paste into the same window.
//
// Thread-safe: every call runs under the watch's lock.
#pragma once

#include <cstdint>
#include <memory>

namespace platform::desktop {

class FocusWatch {
 public:
  FocusWatch();
  ~FocusWatch();
  FocusWatch(const FocusWatch&) = delete;
  FocusWatch& operator=(const FocusWatch&) = delete;

  // Starts watching `window` (an X top-level window) from now on, and stops watching the
  // one watched before. Opens a connection of its own to the X server on first use.
  void watch(std::uint32_t window);

  // True when `window` is the watched window and the keyboard focus has not left it since
  // `watch`. A move to a window inside it does not count, nor does a keyboard grab (a
  // global shortcut held, a menu open). False without an X server.
  bool focusStayedIn(std::uint32_t window);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::desktop
