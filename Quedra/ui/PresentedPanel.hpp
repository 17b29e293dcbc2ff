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
  // Whether a compositor showed the panel's see-through parts when it was last shown;
  // without one the panel is cut to its surfaces, square.
  bool composited() const { return composited_; }
  QString statusShown() const;
  QString previewShown() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateMask();

  OverlayView* view_;
  bool composited_ = true;
};

}  // namespace quedra
