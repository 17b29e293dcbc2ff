// What the controller needs of the windowing toolkit: the status item, the main window and
// the overlay over this controller, the screens and the pointer. It names the controller,
// so it lives beside it rather than with the window types. The Qt implementation lives in
// Quedra/ui; tests use a recording double. Every call happens on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Quedra/windows/Geometry.hpp"
#include "Quedra/windows/MainWindow.hpp"
#include "Quedra/windows/NavigationStore.hpp"
#include "Quedra/windows/OverlayPanel.hpp"
#include "Quedra/windows/StatusItem.hpp"
#include "Quedra/windows/WindowPresentation.hpp"

namespace quedra {

class Controller;

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // The displays, main display first.
  virtual std::vector<Screen> screens() const = 0;
  // The pointer's position, when known.
  virtual std::optional<Point> pointerLocation() const = 0;
  // Brings the application forward, taking the focus from other applications.
  virtual void activateIgnoringOtherApps() = 0;

  virtual std::unique_ptr<StatusItem> makeStatusItem() = 0;
  // The main window over the controller's pages. `onClose` runs when the window closes.
  virtual std::unique_ptr<MainWindow> makeMainWindow(Controller& controller, NavigationStore& navigation,
                                                     WindowPresentation presentation,
                                                     std::function<void()> onClose) = 0;
  virtual std::unique_ptr<OverlayPanel> makeOverlay(Controller& controller, bool keepsFrameOffDisplay) = 0;
};

}  // namespace quedra
