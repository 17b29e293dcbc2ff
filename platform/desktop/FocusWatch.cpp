#include "platform/desktop/FocusWatch.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>

#include "platform/desktop/detail/X11Display.hpp"

namespace platform::desktop {
namespace {

// Whether a focus-out event on the watched window means the keyboard went elsewhere.
// Grab and ungrab events come in pairs around a keyboard grab, with the focus unchanged;
// an inferior move keeps the focus inside the window; pointer events follow the pointer,
// not the keyboard focus.
bool focusLeft(const xcb_focus_out_event_t& event) {
  if (event.mode == XCB_NOTIFY_MODE_GRAB || event.mode == XCB_NOTIFY_MODE_UNGRAB) return false;
  return event.detail != XCB_NOTIFY_DETAIL_INFERIOR && event.detail != XCB_NOTIFY_DETAIL_POINTER;
}

}  // namespace

struct FocusWatch::State {
  std::mutex lock;
  detail::X11Connection x11{nullptr, nullptr, 0};
  std::uint32_t window = 0;
  bool left = false;

  ~State() { detail::closeX11Connection(x11); }

  void selectFocusEvents(std::uint32_t target, std::uint32_t mask) {
    xcb_change_window_attributes(x11.connection, target, XCB_CW_EVENT_MASK, &mask);
  }

  // Reads every event the server sent so far: the reply of a round trip comes after them.
  void readEvents() {
    std::free(xcb_get_input_focus_reply(x11.connection, xcb_get_input_focus(x11.connection), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(x11.connection)) {
      if ((event->response_type & 0x7F) == XCB_FOCUS_OUT) {
        const auto& focusOut = *reinterpret_cast<const xcb_focus_out_event_t*>(event);
        if (focusOut.event == window && focusLeft(focusOut)) left = true;
      }
      std::free(event);
    }
  }
};

FocusWatch::FocusWatch() : state_(std::make_unique<State>()) {}

FocusWatch::~FocusWatch() = default;

void FocusWatch::watch(std::uint32_t window) {
  State& state = *state_;
  std::lock_guard guard(state.lock);
  // A failed attempt is tried again next time: the server may have come up meanwhile.
  if (!state.x11.display && !detail::openX11Connection(state.x11)) return;
  if (state.window && state.window != window) state.selectFocusEvents(state.window, XCB_EVENT_MASK_NO_EVENT);
  state.selectFocusEvents(window, XCB_EVENT_MASK_FOCUS_CHANGE);
  // What the server sent about the window before now is not this watch's concern.
  state.window = 0;
  state.readEvents();
  state.window = window;
  state.left = false;
}

bool FocusWatch::focusStayedIn(std::uint32_t window) {
  State& state = *state_;
  std::lock_guard guard(state.lock);
  if (!state.x11.display || !window || state.window != window) return false;
  // A closed connection (the server went away) reads no events: count the focus as gone.
  if (xcb_connection_has_error(state.x11.connection)) return false;
  state.readEvents();
  return !state.left;
}

}  // namespace platform::desktop
