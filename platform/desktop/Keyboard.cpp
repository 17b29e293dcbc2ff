/*
 * Reads the held modifiers from the X server and synthesizes key events through XTest. Key symbols
 * are first translated to key codes of the current keyboard, and the senders give up before the
 * first event if the extension or a key is missing. Sending a whole keystroke also depends on the
 * frontmost window still being the expected one.
 */
#include "platform/desktop/Keyboard.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/desktop/FrontmostWindow.hpp"
#include "platform/desktop/detail/X11Display.hpp"

namespace platform::desktop {
namespace {

using detail::X11Connection;

bool hasXTest(Display* display) {
  int event, error, major, minor;
  return XTestQueryExtension(display, &event, &error, &major, &minor);
}

}  // namespace

bool modifierKeysDown() {
  bool down = false;
  detail::withX11Connection([&](const X11Connection& x11) {
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
        xcb_query_pointer_reply(x11.connection, xcb_query_pointer(x11.connection, x11.root), nullptr),
        &std::free);
    using namespace modifier_mask;
    // The pointer reply carries the modifier state along with mouse button bits, hence the mask.
    down = pointer && (pointer->mask & (kShift | kControl | kAlt | kSuper)) != 0;
  });
  return down;
}

KeystrokeResult sendKeystroke(std::uint32_t window, std::uint32_t modifiers, std::uint32_t keysym) {
  const auto front = frontmostWindow();
  if (!front) return KeystrokeResult::unavailable;
  if (front->window != window) return KeystrokeResult::focusMoved;
  KeystrokeResult result = KeystrokeResult::unavailable;
  detail::withX11Connection([&](const X11Connection& x11) {
    std::vector<KeyCode> held;
    // Control goes down before Shift; other bits of `modifiers` are ignored.
    for (const auto& [bit, modifierKeysym] :
         {std::pair{modifier_mask::kControl, XK_Control_L}, std::pair{modifier_mask::kShift, XK_Shift_L}}) {
      if (!(modifiers & bit)) continue;
      held.push_back(XKeysymToKeycode(x11.display, modifierKeysym));
    }
    const KeyCode key = XKeysymToKeycode(x11.display, keysym);
    // Tested before anything is pressed, so a failure cannot leave a modifier down. Key code 0
    // means no key produces the symbol.
    if (!hasXTest(x11.display) || key == 0 || std::find(held.begin(), held.end(), 0) != held.end()) return;
    for (const KeyCode modifier : held) XTestFakeKeyEvent(x11.display, modifier, True, CurrentTime);
    XTestFakeKeyEvent(x11.display, key, True, CurrentTime);
    XTestFakeKeyEvent(x11.display, key, False, CurrentTime);
    // Released in reverse: for Control and Shift the order is Control, Shift, key down, key up,
    // Shift, Control.
    for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier)
      XTestFakeKeyEvent(x11.display, *modifier, False, CurrentTime);
    // Xlib buffers requests; without the flush the events could wait in this process. `sent` means
    // handed to the server, not handled by the application.
    XFlush(x11.display);
    result = KeystrokeResult::sent;
  });
  return result;
}

bool canSendKeys() {
  bool available = false;
  detail::withX11Connection([&](const X11Connection& x11) { available = hasXTest(x11.display); });
  return available;
}

// A press lasts until a second call with `down` false releases the key.
bool sendKey(std::uint32_t keysym, bool down) {
  bool sent = false;
  detail::withX11Connection([&](const X11Connection& x11) {
    const KeyCode key = XKeysymToKeycode(x11.display, keysym);
    if (!hasXTest(x11.display) || key == 0) return;
    XTestFakeKeyEvent(x11.display, key, down ? True : False, CurrentTime);
    XFlush(x11.display);
    sent = true;
  });
  return sent;
}

}  // namespace platform::desktop
