/*
 * Strokes four marks in coordinates that are fractions of the side, so one drawing serves all
 * sizes, and leaves other names to `symbol`. `mutedGlyph` wraps a mark in a label, with its colour
 * settled at the time of the call.
 */
#include "Quedra/ui/PageGlyphs.hpp"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "Quedra/ui/Brand.hpp"
#include "Quedra/ui/Symbols.hpp"

namespace quedra::page_glyphs {

QPixmap glyph(std::string_view name, const QColor& color, int size) {
  QPixmap pixmap(size, size);
  // A new pixmap's pixels are undefined until filled.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  // A tenth of the side, but at least 1.5 so that small marks stay legible: size 14 gives 1.5,
  // size 16 gives 1.6.
  painter.setPen(QPen(color, std::max(1.5, s / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (name == "magnifyingglass") {
    // The circle is centred at 0.395 with radius 0.275, so on the diagonal its edge lies near
    // 0.59, and the handle starting at 0.6 meets it.
    painter.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.55, s * 0.55));
    painter.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.88, s * 0.88));
  } else if (name == "checkmark") {
    QPainterPath path(QPointF(s * 0.15, s * 0.55));
    path.lineTo(s * 0.4, s * 0.8);
    path.lineTo(s * 0.85, s * 0.22);
    painter.drawPath(path);
  } else if (name == "arrow.right") {
    painter.drawLine(QPointF(s * 0.12, s * 0.5), QPointF(s * 0.88, s * 0.5));
    painter.drawLine(QPointF(s * 0.6, s * 0.22), QPointF(s * 0.88, s * 0.5));
    painter.drawLine(QPointF(s * 0.6, s * 0.78), QPointF(s * 0.88, s * 0.5));
  } else if (name == "minus.circle") {
    painter.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
    painter.drawLine(QPointF(s * 0.32, s * 0.5), QPointF(s * 0.68, s * 0.5));
  } else {
    // Ends painting on the pixmap, which is dropped unused here.
    painter.end();
    return symbol(name, color, size);
  }
  return pixmap;
}

QLabel* mutedGlyph(std::string_view name, int size) {
  auto* label = new QLabel;
  const bool dark = Brand::isDark(QApplication::palette());
  label->setPixmap(glyph(name, Brand::Swatch::muted.color(dark), size));
  label->setFixedSize(size, size);
  return label;
}

}  // namespace quedra::page_glyphs
