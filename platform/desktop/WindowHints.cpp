/*
 * Marks a window to be skipped by taskbar and pager, checks those marks, and detects a compositing
 * manager. The marks are atoms in the window's _NET_WM_STATE list, which is read, extended and
 * written back, then also requested from the window manager by a message. The check reads the same
 * list, so it reflects what the property holds at that moment.
 */
#include "platform/desktop/WindowHints.hpp"

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/detail/X11Display.hpp"
#include "platform/desktop/detail/X11Properties.hpp"

namespace platform::desktop {
namespace {

using detail::X11Connection;

// Reads the property as a list of at most 64 atoms; a missing property or window yields an empty
// list.
std::vector<xcb_atom_t> states(const X11Connection& x11, xcb_window_t window, xcb_atom_t property) {
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(x11.connection,
                             xcb_get_property(x11.connection, 0, window, property, XCB_ATOM_ATOM, 0, 64),
                             nullptr),
      &std::free);
  // A property that does not exist is reported with format 0, so this covers it too.
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes and an atom takes four: two atoms give 8 / 4 = 2.
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace

void skipTaskbarAndPager(std::uint32_t window) {
  detail::withX11Connection([&](const X11Connection& x11) {
    const xcb_atom_t state = detail::atom(x11, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {detail::atom(x11, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 detail::atom(x11, "_NET_WM_STATE_SKIP_PAGER")};
    // Read at mapping: kept beside whatever states the window already asks for.
    auto current = states(x11, window, state);
    // Adding only what is absent keeps a second call from listing a state twice.
    for (const xcb_atom_t atom : wanted)
      if (std::find(current.begin(), current.end(), atom) == current.end()) current.push_back(atom);
    // Replaces the whole list, which is why the states read above must be part of it.
    xcb_change_property(x11.connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(current.size()), current.data());
    // Heard by the window manager once the window is shown: add (1) both states.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = state;
    message.data.data32[0] = 1;
    message.data.data32[1] = wanted[0];
    message.data.data32[2] = wanted[1];
    message.data.data32[3] = 1;  // from an application
    // Sent to the root with the substructure masks, because that is where a window manager listens
    // for such requests.
    xcb_send_event(x11.connection, 0, x11.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Neither request above waits for a reply, so the flush is what pushes them out.
    xcb_flush(x11.connection);
  });
}

bool skipsTaskbarAndPager(std::uint32_t window) {
  bool skips = false;
  detail::withX11Connection([&](const X11Connection& x11) {
    const auto current = states(x11, window, detail::atom(x11, "_NET_WM_STATE"));
    // Both must be present; an empty list, as from a window that is gone, gives false.
    skips = std::ranges::all_of(
        std::initializer_list<const char*>{"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"},
        [&](const char* name) {
          return std::ranges::find(current, detail::atom(x11, name)) != current.end();
        });
  });
  return skips;
}

bool compositorRunning() {
  bool running = false;
  detail::withX11Connection([&](const X11Connection& x11) {
    // The selection is named per screen: screen 0 gives "_NET_WM_CM_S0".
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(x11.display));
    const xcb_atom_t owned = detail::atom(x11, selection.c_str());
    if (owned == XCB_ATOM_NONE) return;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(x11.connection, xcb_get_selection_owner(x11.connection, owned),
                                      nullptr),
        &std::free);
    // A selection nobody owns still gets a reply, with no window as its owner.
    running = reply && reply->owner != XCB_WINDOW_NONE;
  });
  return running;
}

}  // namespace platform::desktop
