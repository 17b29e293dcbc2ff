// The main window and the overlay: created once on first use, then shown, moved and
// hidden; the ordering-only presentation parks them beside all displays.
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/UserInterface.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "platform/core/Log.hpp"

namespace quedra {
namespace {

// Places and orders the two windows through userInterface; without one, neither is created and the
// show methods return early. showOverlay and hideOverlaySoon share dismissTask_: hiding arms it
// and showing clears it. Work left for the main loop goes through weakly and looks at the overlay
// again when it runs.
std::vector<Rect> frames(const std::vector<Screen>& screens) {
  std::vector<Rect> result;
  for (const auto& screen : screens) result.push_back(screen.frame);
  return result;
}

}  // namespace

void Controller::showSettings() {
  if (!userInterface) return;
  if (!settingsWindow_) {
    settingsWindow_ = userInterface->makeMainWindow(*this, navigation, presentation,
                                                    weakly([](Controller& c) { c.windowWillClose(); }));
  }
  // This branch never activates the app or makes the window key. With no hidden origin, the window
  // is still ordered front where it is.
  if (presentation == WindowPresentation::orderingOnly) {
    if (const auto origin = window_layout::hiddenOrigin(frames(userInterface->screens())))
      settingsWindow_->setFrameOrigin(*origin);
    settingsWindow_->orderFrontRegardless();
  } else {
    userInterface->activateIgnoringOtherApps();
    settingsWindow_->makeKeyAndOrderFront();
  }
  updateMemorySampling();
}

void Controller::showSettingsPage() {
  // Set before showing, so a window created by this call already starts on the settings page.
  navigation.page.set(WindowPage::settings);
  showSettings();
}

void Controller::showOverlay() {
  // A dismissal left from an earlier dictation would otherwise hide the overlay just shown.
  dismissTask_.reset();
  if (!userInterface) return;
  if (!overlay_)
    overlay_ = userInterface->makeOverlay(*this, presentation == WindowPresentation::orderingOnly);
  const auto screens = userInterface->screens();
  if (presentation == WindowPresentation::orderingOnly) {
    if (const auto origin = window_layout::hiddenOrigin(frames(screens))) overlay_->setFrameOrigin(*origin);
  } else if (const auto screen = window_layout::overlayScreen(screens, userInterface->pointerLocation())) {
    overlay_->setFrameOrigin(window_layout::overlayOrigin(screen->visibleFrame, overlay_->frame().height));
  }
  overlay_->orderFrontRegardless();
}

// Measures in a later turn of the main loop, not during the call. With y 100 and height 60, a
// fitting height of 90 gives y 70, so maxY stays 160.
void Controller::fitOverlaySoon() {
  mainLoop->post(weakly([](Controller& c) {
    if (!c.overlay_) return;
    const double height = c.overlay_->fittingHeight();
    const Rect frame = c.overlay_->frame();
    if (height == frame.height) return;
    // The bottom edge stays where it is, so the overlay grows and shrinks at its top.
    c.overlay_->setFrame({frame.x, frame.maxY() - height, frame.width, height});
  }));
}

// A repeated call replaces the pending timer, so the delay counts from the latest one.
void Controller::hideOverlaySoon() {
  dismissTask_ =
      mainLoop->schedule(window_layout::kOverlayDismissDelaySeconds, 0, 0, weakly([](Controller& c) {
                           c.dismissTask_.reset();
                           if (c.overlay_) c.overlay_->orderOut();
                         }));
}

void Controller::toggleSidebar() {
  if (!settingsWindow_) return;
  if (!settingsWindow_->toggleSidebar()) {
    platform::Logger("local.quedra.app", "window")
        .fault("Toggle Sidebar found no split view controller in the Quedra window");
  }
}

void Controller::windowWillClose() {
  // Posted so that the update runs after this close callback has returned.
  mainLoop->post(weakly([](Controller& c) { c.updateMemorySampling(); }));
}

}  // namespace quedra
