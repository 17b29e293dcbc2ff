/*
 * Paints one line of text in the largest font step that fits the widget's width. The fit is never
 * stored: painting and the accessors recompute it from the current font, text and width, so a
 * resize needs no bookkeeping.
 */
#include "Quedra/ui/ShrinkingLabel.hpp"

#include <QFontMetricsF>
#include <QPainter>

namespace quedra {
namespace {

constexpr double kMinimumScale = 0.75;

QFont scaled(const QFont& font, double scale) {
  QFont result = font;
  // A QFont is sized in pixels or in points, and pixelSize() is -1 for the latter. Pixel sizes are
  // whole, so neighbouring steps can coincide: 13 px becomes 12 at both 0.95 and 0.90.
  if (font.pixelSize() > 0) {
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale))));
  } else {
    result.setPointSizeF(font.pointSizeF() * scale);
  }
  return result;
}

}  // namespace

ShrinkingLabel::ShrinkingLabel(QWidget* parent) : QWidget(parent) {
  // Ignored lets a layout make the label narrower than its text's size hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ShrinkingLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

QFont ShrinkingLabel::fittedFont() const {
  // Steps of 5 % from full size down to the smallest allowed size.
  for (double scale = 1.0; scale > kMinimumScale; scale -= 0.05) {
    const QFont candidate = scaled(font(), scale);
    if (QFontMetricsF(candidate).horizontalAdvance(text_) <= width()) return candidate;
  }
  return scaled(font(), kMinimumScale);
}

QString ShrinkingLabel::shownText() const {
  return QFontMetricsF(fittedFont()).elidedText(text_, Qt::ElideRight, width());
}

QSize ShrinkingLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text_), metrics.height()};
}

QSize ShrinkingLabel::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void ShrinkingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(fittedFont());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace quedra
