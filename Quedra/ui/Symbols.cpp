/*
 * Paints a named symbol into a fresh transparent pixmap. The glyph table is searched first and its
 * entries are drawn as text; other names go through a chain of hand-drawn shapes, and a name found
 * in neither leaves the pixmap transparent.
 */
#include "Quedra/ui/Symbols.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace quedra {
namespace {

// Symbols drawn as a glyph of the desktop font.
struct Glyph {
  std::string_view name;
  const char* text;
};
// A name listed here takes precedence over a shape of the same name in symbol(), which returns as
// soon as a glyph matches.
constexpr Glyph kGlyphs[] = {
    {"house", "\u2302"},           {"clock.arrow.circlepath", "\u21BA"},
    {"chart.bar", "\u2593"},       {"square.3.layers.3d", "\u2750"},
    {"text.badge.plus", "\u270E"}, {"gearshape", "\u2699"},
};

// Points and pen width are fractions of r, so the mark scales with the symbol: at size 16, r is 14
// wide and the stroke 1.54.
void drawCheck(QPainter& p, const QRectF& r, const QColor& color) {
  QPainterPath check;
  check.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.52);
  check.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68);
  check.lineTo(r.left() + r.width() * 0.73, r.top() + r.height() * 0.35);
  p.setPen(QPen(color, r.width() * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(check);
}

// top and bottom are the stroke's ends as fractions of r's height. The dot sits 0.16 below the
// stroke, so bottom has to leave room for it: 0.62 puts it at 0.78. The round cap makes the point
// a round dot as wide as the stroke.
void drawExclamation(QPainter& p, const QRectF& r, const QColor& color, double top, double bottom) {
  p.setPen(QPen(color, r.width() * 0.11, Qt::SolidLine, Qt::RoundCap));
  const double x = r.center().x();
  p.drawLine(QPointF(x, r.top() + r.height() * top), QPointF(x, r.top() + r.height() * bottom));
  p.drawPoint(QPointF(x, r.top() + r.height() * (bottom + 0.16)));
}

}  // namespace

QPixmap symbol(std::string_view name, const QColor& color, int size) {
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
  // The pixmap is sized in device pixels but painted in logical units once its ratio is set: size
  // 16 at ratio 2 has 32 by 32 pixels, and the coordinates below still run from 0 to 16.
  QPixmap pixmap(static_cast<int>(size * ratio), static_cast<int>(size * ratio));
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The margin of one unit keeps outlines and smoothed edges from being cut off at the pixmap's
  // border.
  const QRectF r(1, 1, size - 2, size - 2);
  const QPen outline(color, 1.4);
  for (const auto& glyph : kGlyphs) {
    if (glyph.name != name) continue;
    QFont font = p.font();
    font.setPixelSize(size);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString::fromUtf8(glyph.text));
    return pixmap;
  }
  if (name == "checkmark.circle.fill") {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(r);
    // The check lies on a disc of the given colour, so it turns near-black on a light one and
    // white on a dark one.
    drawCheck(p, r, color.lightness() > 128 ? QColor(30, 31, 34) : QColor(255, 255, 255));
  } else if (name == "circle") {
    p.setPen(outline);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
  } else if (name == "circle.dotted") {
    QPen dotted = outline;
    dotted.setStyle(Qt::DotLine);
    p.setPen(dotted);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
  } else if (name == "exclamationmark.circle") {
    p.setPen(outline);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    drawExclamation(p, r, color, 0.25, 0.55);
  } else if (name == "exclamationmark.triangle.fill") {
    QPainterPath triangle;
    triangle.moveTo(r.center().x(), r.top());
    triangle.lineTo(r.right(), r.bottom());
    triangle.lineTo(r.left(), r.bottom());
    triangle.closeSubpath();
    p.fillPath(triangle, color);
    // Stroke and dot sit lower than in the circle because the triangle is too narrow near its tip.
    drawExclamation(p, r, color.lightness() > 128 ? QColor(30, 31, 34) : QColor(255, 255, 255), 0.35, 0.62);
  } else if (name == "sidebar.left") {
    // A window with its left column marked off.
    const QRectF frame = r.adjusted(0.5, 2.5, -0.5, -2.5);
    p.setPen(outline);
    p.drawRoundedRect(frame, 2.5, 2.5);
    const double divider = frame.left() + frame.width() * 0.36;
    p.drawLine(QPointF(divider, frame.top()), QPointF(divider, frame.bottom()));
  } else if (name == "xmark") {
    p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft() + QPointF(3, 3), r.bottomRight() - QPointF(3, 3));
    p.drawLine(r.topRight() + QPointF(-3, 3), r.bottomLeft() + QPointF(3, -3));
  } else if (name == "chevron.right" || name == "chevron.down") {
    QPainterPath chevron;
    const QPointF c = r.center();
    // The chevron is 2d long and d deep, centred in the square: at size 16, d is 3.08, so the
    // right-pointing one is 6.16 high and 3.08 wide. The downward one swaps the two.
    const double d = r.width() * 0.22;
    if (name == "chevron.right") {
      chevron.moveTo(c.x() - d / 2, c.y() - d);
      chevron.lineTo(c.x() + d / 2, c.y());
      chevron.lineTo(c.x() - d / 2, c.y() + d);
    } else {
      chevron.moveTo(c.x() - d, c.y() - d / 2);
      chevron.lineTo(c.x(), c.y() + d / 2);
      chevron.lineTo(c.x() + d, c.y() - d / 2);
    }
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
  }
  return pixmap;
}

}  // namespace quedra
