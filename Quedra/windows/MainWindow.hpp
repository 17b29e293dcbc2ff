// The main window over the controller's pages, as the controller moves and shows it. The
// Qt implementation lives in Quedra/ui; tests use a recording double. Main thread only.
#pragma once

#include "Quedra/windows/Geometry.hpp"

namespace quedra {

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
  // True when the window is shown but nothing of it can be seen (minimized, covered, or
  // beside every display).
  virtual bool isOccluded() const = 0;
  // Collapses or expands the sidebar; false when the window holds no sidebar split view.
  virtual bool toggleSidebar() = 0;
  // Closes the window as its close button does (the window is kept).
  virtual void performClose() = 0;
};

}  // namespace quedra
