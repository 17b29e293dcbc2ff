// The dark rounded surface of the recording overlay's card and preview bubble: a fill of
// 0x1E1F22 in a rounded rectangle of radius 22 with a one-pixel 0x38393E edge. Main thread
// only.
#pragma once

#include <QWidget>

namespace quedra {

class OverlaySurface final : public QWidget {
 public:
  explicit OverlaySurface(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quedra
