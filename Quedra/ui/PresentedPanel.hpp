// The recording overlay: a floating panel that never takes the focus, shows the status
// line and the live-preview text, and grows upward with its content. Main thread only.
#pragma once

#include <QWidget>

#include "Quedra/windows/OverlayPanel.hpp"

class QLabel;

namespace quedra {

class Controller;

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

  QString statusShown() const;
  QString previewShown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  Controller& controller_;
  int subscription_ = 0;
  QLabel* status_;
  QLabel* preview_;
};

}  // namespace quedra
