// The desktop layer against a real X server and accessibility bus: global key grabs,
// the frontmost window, the focused element of another application, modifier state and
// the focus check before keys are sent.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "Quedra/delivery/PasteTarget.hpp"
#include "platform/desktop/ApplicationIdentity.hpp"
#include "platform/desktop/FocusWatch.hpp"
#include "platform/desktop/FocusedElement.hpp"
#include "platform/desktop/FrontmostWindow.hpp"
#include "platform/desktop/KeyGrabber.hpp"
#include "platform/desktop/Keyboard.hpp"
#include "tests/desktop/DesktopSession.hpp"

namespace quedra {
namespace {

using namespace std::chrono_literals;
using desktop_testing::pressKey;
using desktop_testing::releaseKey;
using desktop_testing::spinUntil;
using desktop_testing::TestWindow;
using platform::desktop::GrabStatus;
using platform::desktop::KeyCombination;
namespace mask = platform::desktop::modifier_mask;

// Long enough for an answer on a loaded machine: these lookups are about what is read.
constexpr double kPatientLookup = 5.0;

const KeyCombination kAltSpace{XK_space, mask::kAlt};

// Events a grabber reported, from its thread.
struct Events {
  std::mutex lock;
  std::vector<std::pair<int, bool>> seen;
  platform::desktop::KeyGrabber::Handler handler() {
    return [this](int token, bool pressed) {
      std::lock_guard guard(lock);
      seen.emplace_back(token, pressed);
    };
  }
  std::vector<std::pair<int, bool>> snapshot() {
    std::lock_guard guard(lock);
    return seen;
  }
  std::vector<std::pair<int, bool>> take() {
    std::lock_guard guard(lock);
    return std::exchange(seen, {});
  }
  // Waits until `condition` holds for the events seen so far.
  bool waitUntil(const std::function<bool(const std::vector<std::pair<int, bool>>&)>& condition) {
    const auto end = std::chrono::steady_clock::now() + desktop_testing::kPatience;
    while (!condition(snapshot())) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  bool waitFor(std::size_t count) {
    return waitUntil([count](const auto& seen) { return seen.size() >= count; });
  }
};

void toggleLock(unsigned key) {
  pressKey(key);
  releaseKey(key);
}

void tap(std::initializer_list<unsigned> modifiers, unsigned key) {
  for (unsigned modifier : modifiers) pressKey(modifier);
  pressKey(key);
  releaseKey(key);
  for (unsigned modifier : modifiers) releaseKey(modifier);
}

void tap(unsigned modifier, unsigned key) { tap({modifier}, key); }

// Ctrl+Alt+D, a combination of its own: the X server reports keys in order, so once its
// tap has arrived, any event of the keys tapped before it has arrived too.
const KeyCombination kMarker{XK_d, mask::kControl | mask::kAlt};

// A grabber holding Alt+Space and the marker, with what it reports.
class AltSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grabber->setHandler(events.handler());
    grab = grabber->grab(kAltSpace);
    ASSERT_EQ(grab.status, GrabStatus::grabbed);
    marker = grabber->grab(kMarker);
    ASSERT_EQ(marker.status, GrabStatus::grabbed);
  }
  // Taps the marker and returns the events before its own.
  std::vector<std::pair<int, bool>> eventsBeforeMarker() {
    tap({XK_Control_L, XK_Alt_L}, XK_d);
    EXPECT_TRUE(events.waitUntil([&](const auto& seen) {
      return !seen.empty() && seen.back() == std::pair<int, bool>{marker.token, false};
    }));
    auto seen = events.take();
    EXPECT_GE(seen.size(), 2u);
    seen.resize(seen.size() >= 2 ? seen.size() - 2 : 0);
    return seen;
  }
  std::shared_ptr<platform::desktop::KeyGrabber> grabber = platform::desktop::makeX11KeyGrabber();
  Events events;
  platform::desktop::Grab grab;
  platform::desktop::Grab marker;
};

TEST_F(AltSpaceTest, AGrabbedCombinationReportsItsPressAndRelease) {
  tap(XK_Alt_L, XK_space);
  EXPECT_EQ(eventsBeforeMarker(),
            (std::vector<std::pair<int, bool>>{{grab.token, true}, {grab.token, false}}));

  // Other modifiers make another combination.
  tap(XK_Control_L, XK_space);
  EXPECT_TRUE(eventsBeforeMarker().empty());

  grabber->ungrab(grab.token);
  tap(XK_Alt_L, XK_space);
  EXPECT_TRUE(eventsBeforeMarker().empty()) << "given back";
}

TEST_F(AltSpaceTest, AHeldKeyRepeatsOnlyItsPressAndNumLockDoesNotMatter) {
  pressKey(XK_Alt_L);
  pressKey(XK_space);
  // Held past the keyboard's repeat delay: the press repeats.
  EXPECT_TRUE(events.waitFor(2));
  releaseKey(XK_space);
  releaseKey(XK_Alt_L);
  const auto seen = eventsBeforeMarker();
  ASSERT_GE(seen.size(), 3u);
  for (std::size_t i = 0; i + 1 < seen.size(); ++i)
    EXPECT_TRUE(seen[i].second) << "no release before the last event";
  EXPECT_FALSE(seen.back().second);

  toggleLock(XK_Num_Lock);  // on
  tap(XK_Alt_L, XK_space);
  const auto withNumLock = eventsBeforeMarker();
  toggleLock(XK_Num_Lock);  // and off again
  EXPECT_EQ(withNumLock, (std::vector<std::pair<int, bool>>{{grab.token, true}, {grab.token, false}}))
      << "grabbed with Num Lock on too";
}

TEST_F(AltSpaceTest, AKeyTakenWithAnyModifiersAnswersToEveryCombinationButItsOwn) {
  const KeyCombination anyEscape{XK_Escape, 0, true};
  const KeyCombination shiftEscape{XK_Escape, mask::kShift};
  const auto any = grabber->grab(anyEscape);
  ASSERT_EQ(any.status, GrabStatus::grabbed);
  const auto exact = grabber->grab(shiftEscape);
  ASSERT_EQ(exact.status, GrabStatus::grabbed) << "a combination of the key is its own grab";
  EXPECT_EQ(grabber->grab(anyEscape).status, GrabStatus::inUse) << "taken once per process";
  const struct {
    std::initializer_list<unsigned> held;
    bool numLock, capsLock;
    int token;
  } cases[] = {
      {{}, false, false, any.token},
      {{XK_Control_L, XK_Alt_L}, false, false, any.token},
      {{XK_Control_L, XK_Alt_L}, true, false, any.token},
      {{XK_Control_L, XK_Alt_L}, false, true, any.token},
      {{XK_Super_L, XK_Control_L}, false, false, any.token},
      {{XK_Alt_L}, true, true, any.token},
      {{XK_Shift_L}, false, false, exact.token},
  };
  for (const auto& example : cases) {
    if (example.numLock) toggleLock(XK_Num_Lock);
    if (example.capsLock) toggleLock(XK_Caps_Lock);
    tap(example.held, XK_Escape);
    const auto seen = eventsBeforeMarker();
    if (example.numLock) toggleLock(XK_Num_Lock);
    if (example.capsLock) toggleLock(XK_Caps_Lock);
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{example.token, true}, {example.token, false}}))
        << example.held.size() << " modifiers, Num Lock " << example.numLock << ", Caps Lock "
        << example.capsLock;
  }
  grabber->ungrab(any.token);
  tap({XK_Control_L, XK_Alt_L}, XK_Escape);
  EXPECT_TRUE(eventsBeforeMarker().empty()) << "given back";
}

TEST(KeyGrabberTest, ACombinationHeldElsewhereIsInUse) {
  const KeyCombination controlAltD{XK_d, mask::kControl | mask::kAlt};
  // Another client of the X server.
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(other));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
  auto grabber = platform::desktop::makeX11KeyGrabber();
  ASSERT_EQ(grabber->grab(kAltSpace).status, GrabStatus::grabbed);  // connects
  // The key code of D, as this server maps it.
  const auto first = xcb_get_setup(other)->min_keycode, last = xcb_get_setup(other)->max_keycode;
  auto* mapping = xcb_get_keyboard_mapping_reply(
      other, xcb_get_keyboard_mapping(other, first, static_cast<std::uint8_t>(last - first + 1)), nullptr);
  ASSERT_NE(mapping, nullptr);
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
  xcb_keycode_t keyD = 0;
  for (int code = first; code <= last && !keyD; ++code)
    for (int level = 0; level < mapping->keysyms_per_keycode; ++level)
      if (syms[(code - first) * mapping->keysyms_per_keycode + level] == XK_d)
        keyD = static_cast<xcb_keycode_t>(code);
  std::free(mapping);
  ASSERT_NE(keyD, 0);
  ASSERT_EQ(xcb_request_check(other, xcb_grab_key_checked(other, 0, root, controlAltD.modifiers, keyD,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
            nullptr);
  EXPECT_EQ(grabber->grab(controlAltD).status, GrabStatus::inUse);
  xcb_disconnect(other);
  // The server lets go of a client's grabs when it has seen the client leave.
  EXPECT_TRUE(spinUntil([&] { return grabber->grab(controlAltD).status == GrabStatus::grabbed; }))
      << "free once the other client is gone";

  // Another grab of this very process: the server alone would allow it.
  auto second = platform::desktop::makeX11KeyGrabber();
  EXPECT_EQ(second->grab(kAltSpace).status, GrabStatus::inUse);
  EXPECT_EQ(second->grab(KeyCombination{0x10fffff, mask::kAlt}).status, GrabStatus::unavailable)
      << "no such key";
}

TEST(DesktopFocusTest, TheFrontmostWindowAndItsFocusedElementAreRead) {
  desktop_testing::ensureApplication();
  {
    TestWindow window(TestWindow::Focus::field);
    const auto front = platform::desktop::frontmostWindow();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, window.pid());
    EXPECT_EQ(front->title, "Quedra test window");
    const auto identity = platform::desktop::identifyApplication(*front);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->name, "Quedra test window") << "its title: no desktop entry names it";
    const auto focus = platform::desktop::focusedElementOfProcess(window.pid(), kPatientLookup);
    ASSERT_EQ(focus.lookup, platform::desktop::FocusedElement::Lookup::found);
    EXPECT_TRUE(focus.hasFocusedWindow);
    EXPECT_TRUE(focus.element->role == "AXTextField" || focus.element->role == "AXTextArea")
        << *focus.element->role;
    EXPECT_TRUE(focus.element->hasInsertionOrSelection);
    // The application's own lookup allows 0.2 s, which a loaded machine may miss.
    std::optional<PasteTarget> target;
    EXPECT_TRUE(spinUntil([&] {
      target = PasteTarget::capture();
      return target && target->isEligible;
    }));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pid, window.pid());
    EXPECT_EQ(target->window, front->window);
  }
  TestWindow window(TestWindow::Focus::button);
  const auto focus = platform::desktop::focusedElementOfProcess(window.pid(), kPatientLookup);
  ASSERT_TRUE(focus.element);
  EXPECT_EQ(focus.element->role, "AXButton");
  const auto target = PasteTarget::capture();
  ASSERT_TRUE(target);
  EXPECT_FALSE(target->isEligible);
  EXPECT_EQ(platform::desktop::focusedElementOfProcess(999999, kPatientLookup).lookup,
            platform::desktop::FocusedElement::Lookup::notOnBus)
      << "a process that is not on the accessibility bus";
}

TEST(DesktopFocusTest, AnApplicationThatDoesNotAnswerIsNoPasteTarget) {
  desktop_testing::ensureApplication();
  TestWindow window(TestWindow::Focus::field);
  window.signal(SIGSTOP);
  const auto focus = platform::desktop::focusedElementOfProcess(window.pid(), 0.2);
  EXPECT_EQ(focus.lookup, platform::desktop::FocusedElement::Lookup::failed)
      << "not taken for an application off the bus, or one without a focused element";
  const auto target = PasteTarget::capture();
  window.signal(SIGCONT);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->pid, window.pid());
  EXPECT_FALSE(target->isEligible) << "the transcript stays on the clipboard";
}

TEST(DesktopFocusTest, TheWindowManagersActiveWindowComesFirst) {
  desktop_testing::ensureApplication();
  TestWindow window(TestWindow::Focus::field);
  const auto focused = platform::desktop::frontmostWindow();
  ASSERT_TRUE(focused);
  // Act as a window manager that calls another window active.
  xcb_connection_t* manager = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(manager)).data->root;
  const char* name = "_NET_ACTIVE_WINDOW";
  auto* reply = xcb_intern_atom_reply(manager, xcb_intern_atom(manager, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t active = reply->atom;
  std::free(reply);
  const xcb_window_t other = xcb_generate_id(manager);
  xcb_create_window(manager, XCB_COPY_FROM_PARENT, other, root, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  // A checked request is a round trip: the server has applied the property before the
  // application's own connection asks for it. A mere flush leaves that order to the server.
  std::free(xcb_request_check(manager, xcb_change_property_checked(manager, XCB_PROP_MODE_REPLACE, root,
                                                                   active, XCB_ATOM_WINDOW, 32, 1, &other)));
  const auto front = platform::desktop::frontmostWindow();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->window, other);
  EXPECT_FALSE(front->pid) << "a window that names no process";
  EXPECT_EQ(
      platform::desktop::sendKeystroke(focused->window, platform::desktop::modifier_mask::kControl, XK_v),
      platform::desktop::KeystrokeResult::focusMoved);
  std::free(xcb_request_check(manager, xcb_delete_property_checked(manager, root, active)));
  xcb_disconnect(manager);
  EXPECT_EQ(platform::desktop::frontmostWindow()->pid, window.pid());
}

// Bare windows of another client, mapped and viewable: two top-level ones and one inside
// the first.
class ThreeWindows {
 public:
  ThreeWindows() : connection_(xcb_connect(nullptr, nullptr)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    first = create(root);
    second = create(root);
    inner = create(first);
    xcb_flush(connection_);
  }
  ~ThreeWindows() { xcb_disconnect(connection_); }
  ThreeWindows(const ThreeWindows&) = delete;
  ThreeWindows& operator=(const ThreeWindows&) = delete;

  bool viewable() const {
    for (xcb_window_t window : {first, second, inner}) {
      auto* attributes = xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, window), nullptr);
      const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attributes);
      if (!shown) return false;
    }
    return true;
  }
  // Takes the keyboard as a global shortcut's grab does, and gives it back.
  void grabAndReleaseKeyboard() {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    std::free(xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    std::free(xcb_request_check(connection_, xcb_ungrab_keyboard_checked(connection_, XCB_CURRENT_TIME)));
  }

  xcb_window_t first = 0, second = 0, inner = 0;

 private:
  xcb_window_t create(xcb_window_t parent) {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 20, 20, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(connection_, window);
    return window;
  }

  xcb_connection_t* connection_;
};

// Between two pastes, the focus may move inside the window or be grabbed for a moment and
// the window still holds it; once it has gone to another window, it has left, even if it
// came back.
TEST(DesktopFocusTest, TheFocusWatchSeesTheKeyboardLeaveTheWindow) {
  ThreeWindows windows;
  ASSERT_TRUE(spinUntil([&] { return windows.viewable(); }));
  desktop_testing::focusWindow(windows.first);
  platform::desktop::FocusWatch watch;
  watch.watch(windows.first);
  EXPECT_TRUE(watch.focusStayedIn(windows.first));
  EXPECT_FALSE(watch.focusStayedIn(windows.second)) << "not the watched window";
  desktop_testing::focusWindow(windows.inner);
  EXPECT_TRUE(watch.focusStayedIn(windows.first)) << "a window inside it";
  windows.grabAndReleaseKeyboard();
  EXPECT_TRUE(watch.focusStayedIn(windows.first)) << "a keyboard grab";
  desktop_testing::focusWindow(windows.second);
  EXPECT_FALSE(watch.focusStayedIn(windows.first));
  desktop_testing::focusWindow(windows.first);
  EXPECT_FALSE(watch.focusStayedIn(windows.first)) << "it came back, after another window had it";
  watch.watch(windows.first);
  EXPECT_TRUE(watch.focusStayedIn(windows.first)) << "watched afresh";
}

TEST(DesktopKeyboardTest, HeldModifiersAreSeen) {
  EXPECT_FALSE(platform::desktop::modifierKeysDown());
  for (unsigned modifier : {XK_Shift_L, XK_Control_L, XK_Alt_L, XK_Super_L}) {
    pressKey(modifier);
    EXPECT_TRUE(platform::desktop::modifierKeysDown()) << std::hex << modifier;
    releaseKey(modifier);
    EXPECT_FALSE(platform::desktop::modifierKeysDown()) << std::hex << modifier;
  }
  toggleLock(XK_Caps_Lock);
  EXPECT_FALSE(platform::desktop::modifierKeysDown()) << "Caps Lock does not count";
  toggleLock(XK_Caps_Lock);
}

// Automatic paste presses Ctrl+V through XTest: keys can be sent exactly when the server
// offers it, as this session's virtual server does.
TEST(DesktopKeyboardTest, KeysCanBeSentWhereTheServerOffersXTest) {
  const bool xtest = desktop_testing::serverOffersXTest();
  EXPECT_TRUE(xtest);
  EXPECT_EQ(platform::desktop::canSendKeys(), xtest);
}

}  // namespace
}  // namespace quedra
