// The dark rounded surface of the recording overlay's card and preview bubble: a fill of
// 0x1E1F22 in a rounded rectangle of radius 22 with a one-pixel 0x38393E edge; square where
// no compositor runs, which would show the corners' see-through pixels black. Main thread
// only.
#pragma once

#include <QWidget>

namespace quedra {

class OverlaySurface final : public QWidget {
 public:
  explicit OverlaySurface(QWidget* parent = nullptr);

  void setRounded(bool rounded);
  bool isRounded() const { return rounded_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool rounded_ = true;
};

}  // namespace quedra
