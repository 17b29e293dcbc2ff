// The floating recording overlay, as the controller places and shows it. The Qt
// implementation lives in Quedra/ui; tests use a recording double. Main thread only.
#pragma once

#include "Quedra/windows/Geometry.hpp"

namespace quedra {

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

}  // namespace quedra
