/*
 * Creates the two windows through the user interface when first needed and keeps them, so closing
 * or hiding one does not discard it here. Showing acts at once, while fitting, hiding and the
 * close notice go through the main loop, wrapped by weakly(). A pending hide of the overlay lives
 * in dismissTask_, which showing the overlay clears.
 */
#include "Quedra/controller/WindowPresenter.hpp"

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/UserInterface.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "platform/core/Log.hpp"

namespace quedra {
namespace {

std::vector<Rect> frames(const std::vector<Screen>& screens) {
  std::vector<Rect> result;
  for (const auto& screen : screens) result.push_back(screen.frame);
  return result;
}

}  // namespace

WindowPresenter::WindowPresenter(Context context) : context_(std::move(context)) {}

WindowPresenter::~WindowPresenter() = default;

// The weak pointer expires with lifetime_, so the raw `this` is used only after lock() has
// succeeded. The check and the work run on the main thread, where this object is also used, so
// nothing can destroy it between the two.
std::function<void()> WindowPresenter::weakly(std::function<void(WindowPresenter&)> work) {
  return [alive = std::weak_ptr<bool>(lifetime_), this, work = std::move(work)] {
    if (alive.lock()) work(*this);
  };
}

void WindowPresenter::showSettings() {
  const auto& services = context_.services;
  if (!services.userInterface) return;
  if (!settingsWindow_) {
    settingsWindow_ = services.userInterface->makeMainWindow(
        context_.controller, context_.navigation, services.presentation,
        weakly([](WindowPresenter& w) { w.windowWillClose(); }));
  }
  // When there is no hidden origin the window is ordered front where it already is. This branch
  // neither activates the application nor makes the window key.
  if (services.presentation == WindowPresentation::orderingOnly) {
    if (const auto origin = window_layout::hiddenOrigin(frames(services.userInterface->screens())))
      settingsWindow_->setFrameOrigin(*origin);
    settingsWindow_->orderFrontRegardless();
  } else {
    services.userInterface->activateIgnoringOtherApps();
    settingsWindow_->makeKeyAndOrderFront();
  }
  context_.mainWindowChanged();
}

void WindowPresenter::showSettingsPage() {
  context_.navigation.page.set(WindowPage::settings);
  showSettings();
}

void WindowPresenter::showOverlay() {
  const auto& services = context_.services;
  // Cleared before the user interface is checked, so a pending hide is dropped even when nothing
  // can be shown.
  dismissTask_.reset();
  if (!services.userInterface) return;
  const bool orderingOnly = services.presentation == WindowPresentation::orderingOnly;
  if (!overlay_) overlay_ = services.userInterface->makeOverlay(context_.controller, orderingOnly);
  const auto screens = services.userInterface->screens();
  if (orderingOnly) {
    if (const auto origin = window_layout::hiddenOrigin(frames(screens))) overlay_->setFrameOrigin(*origin);
  } else if (const auto screen =
                 window_layout::overlayScreen(screens, services.userInterface->pointerLocation())) {
    overlay_->setFrameOrigin(window_layout::overlayOrigin(screen->visibleFrame, overlay_->frame().height));
  }
  overlay_->orderFrontRegardless();
}

// The height is measured when the posted work runs, so it reflects the content at that moment and
// not at the call. With the bottom edge at 180, a fitting height of 120 puts the top at 60.
void WindowPresenter::fitOverlaySoon() {
  context_.services.mainLoop->post(weakly([](WindowPresenter& w) {
    if (!w.overlay_) return;
    const double height = w.overlay_->fittingHeight();
    const Rect frame = w.overlay_->frame();
    if (height == frame.height) return;
    // The bottom edge stays where it is, so the overlay grows and shrinks at its top.
    w.overlay_->setFrame({frame.x, frame.maxY() - height, frame.width, height});
  }));
}

void WindowPresenter::hideOverlaySoon() {
  // A second call replaces the timer, so the delay counts from the latest request.
  dismissTask_ = context_.services.mainLoop->schedule(window_layout::kOverlayDismissDelaySeconds, 0, 0,
                                                      weakly([](WindowPresenter& w) {
                                                        w.dismissTask_.reset();
                                                        if (w.overlay_) w.overlay_->orderOut();
                                                      }));
}

void WindowPresenter::toggleSidebar() {
  if (!settingsWindow_) return;
  if (!settingsWindow_->toggleSidebar()) {
    platform::Logger("local.quedra.app", "window")
        .fault("Toggle Sidebar found no split view controller in the Quedra window");
  }
}

void WindowPresenter::windowWillClose() {
  // Posted, so that the callback runs from the main loop and not inside the window's own close
  // notice.
  context_.services.mainLoop->post(weakly([](WindowPresenter& w) { w.context_.mainWindowChanged(); }));
}

}  // namespace quedra
