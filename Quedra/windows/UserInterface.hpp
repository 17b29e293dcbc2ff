// What the controller needs of the windowing toolkit: the menu-bar status item, the main
// window, the overlay panel, the screens and the pointer. The Qt implementation lives in
// Quedra/ui; tests use a recording double. Every call happens on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quedra/windows/Geometry.hpp"
#include "Quedra/windows/WindowPresentation.hpp"

namespace quedra {

class Controller;
class Menu;
class NavigationStore;

// The mark the status item shows: idle in every phase but recording.
enum class StatusImage { idle, listening };

// The application's item in the desktop's status area (the system tray).
class StatusItem {
 public:
  virtual ~StatusItem() = default;
  virtual void setImage(StatusImage image) = 0;
  // Short text shown beside the mark ("" for none).
  virtual void setTitle(const std::string& title) = 0;
  virtual void setMenu(std::shared_ptr<Menu> menu) = 0;
};

// The main window, created once and then only shown, hidden and moved.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Brings the window to the front without activating the application.
  virtual void orderFrontRegardless() = 0;
  // Gives the window the keyboard focus and brings it to the front.
  virtual void makeKeyAndOrderFront() = 0;
  virtual void setFrameOrigin(Point origin) = 0;
  virtual Rect frame() const = 0;
  virtual bool isVisible() const = 0;
  // True when the window is shown but nothing of it can be seen (minimized, covered).
  virtual bool isOccluded() const = 0;
  // Collapses or expands the sidebar; false when the window holds no sidebar split view.
  virtual bool toggleSidebar() = 0;
  // Closes the window as its close button does (the window is kept).
  virtual void performClose() = 0;
};

// The floating recording overlay.
class OverlayPanel {
 public:
  virtual ~OverlayPanel() = default;
  virtual Rect frame() const = 0;
  virtual void setFrame(const Rect& frame) = 0;
  virtual void setFrameOrigin(Point origin) = 0;
  // Height the content would like at the current width.
  virtual double fittingHeight() const = 0;
  // Shows the panel in front without activating the application or taking the focus.
  virtual void orderFrontRegardless() = 0;
  virtual void orderOut() = 0;
  virtual bool isVisible() const = 0;
};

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
