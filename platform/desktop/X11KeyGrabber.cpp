// Global hot keys as passive key grabs on the X root window, on a connection of their own
// whose events a thread of its own reads.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/desktop/KeyGrabber.hpp"
#include "platform/desktop/Keyboard.hpp"
#include "platform/desktop/detail/X11Display.hpp"

namespace platform::desktop {
namespace {

constexpr std::uint8_t kBadAccess = 10;
// A wake-up at least this often finds events that another thread's reply reading queued
// while the event thread was waiting on the socket.
constexpr int kPollMilliseconds = 50;

const Logger& logger() {
  static const Logger instance("local.quedra.app", "hotkey");
  return instance;
}

// Combinations grabbed by any grabber of this process: the X server would let one client
// grab the same combination twice without complaint.
std::mutex& registryLock() {
  static std::mutex lock;
  return lock;
}
// A key taken with any modifiers is named apart from its combinations.
using RegistryName = std::tuple<std::uint32_t, std::uint32_t, bool>;
std::set<RegistryName>& registry() {
  static std::set<RegistryName> taken;
  return taken;
}
RegistryName registryName(const KeyCombination& combination) {
  return {combination.keysym, combination.anyModifiers ? 0 : combination.modifiers, combination.anyModifiers};
}

// Shift, Control, Alt and Super: the modifiers a combination names.
constexpr std::uint32_t kNamedModifiers =
    modifier_mask::kShift | modifier_mask::kControl | modifier_mask::kAlt | modifier_mask::kSuper;

// The modifier bit that Num Lock sets, 0 when no modifier carries it.
std::uint16_t numLockMask(Display* display) {
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  std::uint16_t mask = 0;
  for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier)
    for (int i = 0; i < map->max_keypermod; ++i)
      if (map->modifiermap[modifier * map->max_keypermod + i] == numLock)
        mask = static_cast<std::uint16_t>(1u << modifier);
  XFreeModifiermap(map);
  return mask;
}

class X11KeyGrabber final : public KeyGrabber {
 public:
  ~X11KeyGrabber() override {
    std::vector<int> tokens;
    {
      std::lock_guard guard(lock_);
      for (const auto& [token, entry] : grabs_) tokens.push_back(token);
    }
    for (int token : tokens) ungrab(token);
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
      thread_.join();
    }
    if (wake_ >= 0) ::close(wake_);
    detail::closeX11Connection(x11_);
  }

  Grab grab(const KeyCombination& combination) override {
    std::lock_guard guard(lock_);
    if (!open()) return {};
    const KeyCode keycode = XKeysymToKeycode(x11_.display, combination.keysym);
    if (keycode == 0) return {};
    const auto name = registryName(combination);
    {
      std::lock_guard taken(registryLock());
      if (!registry().emplace(name).second) return {GrabStatus::inUse, 0};
    }
    const auto asked = modifierStates(combination);
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t modifiers : asked)
      cookies.push_back(xcb_grab_key_checked(x11_.connection, 0, x11_.root, modifiers, keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::vector<std::uint16_t> granted;
    bool inUse = false, failed = false;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
      if (xcb_generic_error_t* error = xcb_request_check(x11_.connection, cookies[i])) {
        (error->error_code == kBadAccess ? inUse : failed) = true;
        std::free(error);
      } else {
        granted.push_back(asked[i]);
      }
    }
    // A combination is all or nothing; a key with any modifiers does without the
    // combinations other clients hold.
    const bool whole = combination.anyModifiers ? !failed && !granted.empty() : !failed && !inUse;
    if (!whole) {
      for (const auto done : granted) xcb_ungrab_key(x11_.connection, keycode, x11_.root, done);
      xcb_flush(x11_.connection);
      std::lock_guard taken(registryLock());
      registry().erase(name);
      return {inUse && !failed ? GrabStatus::inUse : GrabStatus::unavailable, 0};
    }
    const int token = ++nextToken_;
    grabs_[token] = {combination, keycode, std::move(granted)};
    return {GrabStatus::grabbed, token};
  }

  void ungrab(int token) override {
    std::lock_guard guard(lock_);
    const auto found = grabs_.find(token);
    if (found == grabs_.end()) return;
    const auto& entry = found->second;
    for (const std::uint16_t modifiers : entry.granted)
      xcb_ungrab_key(x11_.connection, entry.keycode, x11_.root, modifiers);
    // A round trip: once this returns, the server has given the keys back and another
    // client may take them.
    std::free(xcb_get_input_focus_reply(x11_.connection, xcb_get_input_focus(x11_.connection), nullptr));
    {
      std::lock_guard taken(registryLock());
      registry().erase(registryName(entry.combination));
    }
    grabs_.erase(found);
  }

  void setHandler(Handler handler) override {
    std::lock_guard guard(lock_);
    handler_ = std::move(handler);
  }

 private:
  struct Entry {
    KeyCombination combination;
    KeyCode keycode;
    std::vector<std::uint16_t> granted;  // the modifier states the server gave
  };

  // Caps Lock and Num Lock change the modifier state of every key event, so each
  // combination is grabbed with and without them.
  std::vector<std::uint16_t> lockVariants() const {
    std::vector<std::uint16_t> variants{0, modifier_mask::kLock};
    if (numLock_ != 0)
      variants.insert(variants.end(),
                      {numLock_, static_cast<std::uint16_t>(numLock_ | modifier_mask::kLock)});
    return variants;
  }

  // Every modifier state that counts as `combination`: its modifiers, or each set of the
  // named modifiers, with each state of the locks.
  std::vector<std::uint16_t> modifierStates(const KeyCombination& combination) const {
    std::vector<std::uint32_t> held{combination.modifiers};
    if (combination.anyModifiers) {
      held.clear();
      // Every subset of the named modifiers, counted down through their bits.
      for (std::uint32_t subset = kNamedModifiers;; subset = (subset - 1) & kNamedModifiers) {
        held.push_back(subset);
        if (subset == 0) break;
      }
    }
    std::vector<std::uint16_t> states;
    for (const std::uint32_t modifiers : held)
      for (const std::uint16_t variant : lockVariants())
        states.push_back(static_cast<std::uint16_t>(modifiers | variant));
    return states;
  }

  bool open() {
    if (x11_.display) return true;
    if (!detail::openX11Connection(x11_)) return false;
    Bool supported = False;
    // Without this a held key would report a release before every repeated press, and a
    // hold would look like a string of taps.
    XkbSetDetectableAutoRepeat(x11_.display, True, &supported);
    if (!supported)
      logger().error(
          "The X server cannot report held keys without releases; holding the shortcut may act as taps");
    numLock_ = numLockMask(x11_.display);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { readEvents(); });
    return true;
  }

  void readEvents() {
    pollfd fds[2] = {{xcb_get_file_descriptor(x11_.connection), POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(x11_.connection)) {
        handle(*event);
        std::free(event);
      }
      if (xcb_connection_has_error(x11_.connection)) {
        logger().error("The connection to the X server ended; the shortcut no longer works");
        return;
      }
      ::poll(fds, 2, kPollMilliseconds);
      if (fds[1].revents & POLLIN) return;
    }
  }

  void handle(const xcb_generic_event_t& event) {
    const int type = event.response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    std::optional<int> token;
    Handler handler;
    {
      std::lock_guard guard(lock_);
      if (type == XCB_KEY_PRESS) {
        // Only the modifiers the combinations name; locks and mouse buttons are ignored.
        const std::uint32_t held = key.state & kNamedModifiers;
        for (const auto& [candidate, entry] : grabs_)
          if (entry.keycode == key.detail && entry.combination.anyModifiers && !token) token = candidate;
        for (const auto& [candidate, entry] : grabs_)
          if (entry.keycode == key.detail && !entry.combination.anyModifiers &&
              entry.combination.modifiers == held)
            token = candidate;
        if (token) pressed_[key.detail] = *token;
      } else if (const auto down = pressed_.find(key.detail); down != pressed_.end()) {
        // A release belongs to the grab its press matched, whatever modifiers were let go first.
        token = down->second;
        pressed_.erase(down);
      }
      handler = handler_;
    }
    if (token && handler) handler(*token, type == XCB_KEY_PRESS);
  }

  std::mutex lock_;
  detail::X11Connection x11_{nullptr, nullptr, 0};
  std::uint16_t numLock_ = 0;
  std::map<int, Entry> grabs_;
  std::map<xcb_keycode_t, int> pressed_;
  int nextToken_ = 0;
  Handler handler_;
  int wake_ = -1;
  std::thread thread_;
};

}  // namespace

std::shared_ptr<KeyGrabber> makeX11KeyGrabber() { return std::make_shared<X11KeyGrabber>(); }

}  // namespace platform::desktop
