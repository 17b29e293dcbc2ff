#include "Quedra/ui/OverlaySurface.hpp"

#include <QPainter>
#include <QPainterPath>

namespace quedra {
namespace {

constexpr double kCornerRadius = 22;
const QColor kFill(0x1E, 0x1F, 0x22);
const QColor kEdge(0x38, 0x39, 0x3E);

}  // namespace

OverlaySurface::OverlaySurface(QWidget* parent) : QWidget(parent) {}

void OverlaySurface::setRounded(bool rounded) {
  if (rounded == rounded_) return;
  rounded_ = rounded;
  update();
}

void OverlaySurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The edge is centred on the outline, so the outline sits half a pixel inside.
  const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  const double radius = rounded_ ? kCornerRadius : 0;
  path.addRoundedRect(outline, radius, radius);
  painter.fillPath(path, kFill);
  painter.setPen(QPen(kEdge, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.drawPath(path);
}

}  // namespace quedra
