// Global hot keys: key combinations taken from every application, reported as pressed
// and released.
//
// Thread-safe. The handler runs on the grabber's own event thread, never while a lock of
// the grabber is held; it must not block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::desktop {

struct KeyCombination {
  std::uint32_t keysym = 0;     // an X key symbol (XK_space)
  std::uint32_t modifiers = 0;  // modifier_mask bits of Keyboard.hpp: Shift, Control, Alt, Super
  // The key whatever Shift, Control, Alt and Super are held (`modifiers` is then ignored):
  // Escape must cancel while the shortcut's own modifiers are still down. A combination
  // with exactly the modifiers held wins over such a grab of the same key.
  bool anyModifiers = false;

  friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

enum class GrabStatus {
  grabbed,
  inUse,        // another client of the X server, or another grab of this process, holds it
  unavailable,  // no X server, or no key of the keyboard produces the key symbol
};

struct Grab {
  GrabStatus status = GrabStatus::unavailable;
  int token = 0;  // names the grab in `ungrab` and in the handler; 0 unless grabbed
};

class KeyGrabber {
 public:
  // `pressed` is false for the release. A key held down repeats its press (without
  // releases in between) for as long as it is held.
  using Handler = std::function<void(int token, bool pressed)>;

  virtual ~KeyGrabber() = default;
  // Takes `combination` whatever the state of Caps Lock and Num Lock. A grab with
  // `anyModifiers` leaves out the modifier combinations other clients hold and is in use
  // only when it got none.
  virtual Grab grab(const KeyCombination& combination) = 0;
  // Gives a grab back; an unknown token is ignored.
  virtual void ungrab(int token) = 0;
  virtual void setHandler(Handler handler) = 0;
};

// Grabs on the root window of the X server named by $DISPLAY, connecting on the first
// grab; a grab without a reachable server is unavailable.
std::shared_ptr<KeyGrabber> makeX11KeyGrabber();

}  // namespace platform::desktop
