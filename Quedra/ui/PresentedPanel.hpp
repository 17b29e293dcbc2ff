// The recording overlay: a floating panel that never takes the focus, hosts the overlay's
// content (see OverlayView) and grows upward with it. Main thread only.
#pragma once

#include <QWidget>

#include "Quedra/windows/OverlayPanel.hpp"

namespace quedra {

class Controller;
class OverlayView;

class PresentedPanel final : public QWidget, public OverlayPanel {
 public:
  PresentedPanel(Controller& controller, bool keepsFrameOffDisplay);
  ~PresentedPanel() override;

  bool keepsFrameOffDisplay;

  // OverlayPanel
  Rect frame() const override;
  void setFrame(const Rect& frame) override;
  void setFrameOrigin(Point origin) override;
  double fittingHeight() const override;
  void orderFrontRegardless() override;
  void orderOut() override;
  bool isVisible() const override;

  OverlayView* view() const { return view_; }
  QString statusShown() const;
  QString previewShown() const;

 private:
  OverlayView* view_;
};

}  // namespace quedra
