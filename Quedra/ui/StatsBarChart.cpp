/*
 * Draws a bar chart from the points it holds, working out all geometry anew in each paint. The
 * largest value picks the grid steps, the widest grid label sets the left margin, and the top grid
 * value fixes the scale that lines and bars share. The grid is drawn before the check for points,
 * so an empty chart still shows its axis.
 */
#include "Quedra/ui/StatsBarChart.hpp"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Quedra/controller/LocaleText.hpp"
#include "Quedra/ui/Brand.hpp"

namespace quedra {
namespace {

constexpr int kAxisGap = 6;
constexpr int kDayLabels = 6;

QString valueText(double value) { return QString::fromStdString(locale_text::decimal(value, 0, 1)); }

}  // namespace

StatsBarChart::StatsBarChart(QWidget* parent) : QWidget(parent) {
  setFixedHeight(180);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatsBarChart::setPoints(std::vector<StatsPoint> points, const QString& accessibleLabel) {
  points_ = std::move(points);
  setAccessibleName(accessibleLabel);
  update();
}

std::vector<double> StatsBarChart::gridValues(double maximum) {
  // Written as a negation so that NaN ends here along with zero and below, none of which log10 can
  // use. The 1 keeps the top grid value, by which painting divides, above zero.
  if (!(maximum > 0)) return {0, 1};
  // A step of 1, 2 or 5 times a power of ten giving at most five lines above zero.
  const double rough = maximum / 4;
  // For a maximum of 230, rough is 57.5 and power 10; 10, 20 and 50 are too small, so the step is
  // 100 and the lines are 0, 100, 200 and 300.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power * 10;
  for (double factor : {1.0, 2.0, 5.0, 10.0})
    if (power * factor >= rough) {
      step = power * factor;
      break;
    }
  std::vector<double> values{0};
  while (values.back() < maximum - 1e-9) values.push_back(values.back() + step);
  return values;
}

void StatsBarChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = Brand::isDark(QApplication::palette());
  const QColor ink = Brand::Swatch::ink.color(dark);
  const QColor muted = Brand::Swatch::muted.color(dark);
  const QColor hairline = Brand::Swatch::hairline.color(dark);
  painter.setFont(Brand::WindowType::secondary());
  const QFontMetrics metrics(painter.font());

  double maximum = 0;
  for (const auto& point : points_) maximum = std::max(maximum, point.value);
  const auto grid = gridValues(maximum);
  int labelWidth = 0;
  for (double value : grid) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(valueText(value)));

  // Half a text line stays free above the plot because the top label is centred on its grid line;
  // a full line plus the gap stays free below for the day labels.
  const QRectF plot(labelWidth + kAxisGap, metrics.height() / 2.0, width() - labelWidth - kAxisGap - 1,
                    height() - metrics.height() * 1.5 - kAxisGap);
  const double top = grid.back();
  auto yOf = [&](double value) { return plot.bottom() - plot.height() * value / top; };

  for (double value : grid) {
    const double y = yOf(value);
    painter.setPen(QPen(hairline, 1));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(muted);
    painter.drawText(QRectF(0, y - metrics.height() / 2.0, labelWidth, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, valueText(value));
  }
  if (points_.empty()) return;

  const double slot = plot.width() / static_cast<double>(points_.size());
  const double barWidth = std::max(1.0, slot * 0.6);
  // Rounding up keeps the labels to six at most: 30 points label every 5th, 7 points every 2nd,
  // which makes four.
  const int every = std::max<int>(1, static_cast<int>(std::ceil(points_.size() / double(kDayLabels))));
  auto centreOf = [&](std::size_t i) { return plot.left() + slot * (static_cast<double>(i) + 0.5); };
  for (std::size_t i = 0; i < points_.size(); i += every) {
    const double centre = centreOf(i);
    painter.setPen(QPen(hairline, 1));
    painter.drawLine(QPointF(centre, plot.top()), QPointF(centre, plot.bottom()));
    painter.setPen(muted);
    const QString day =
        QString::fromStdString(locale_text::date(points_[i].date, locale_text::DateStyle::monthDay));
    const double dayWidth = metrics.horizontalAdvance(day);
    // The inner max keeps the upper bound from falling below the lower one in a very narrow
    // widget, which std::clamp does not allow.
    const double left =
        std::clamp(centre - dayWidth / 2, plot.left(), std::max(plot.left(), width() - dayWidth));
    painter.drawText(QPointF(left, plot.bottom() + kAxisGap + metrics.ascent()), day);
  }
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const double y = yOf(points_[i].value);
    painter.fillRect(QRectF(centreOf(i) - barWidth / 2, y, barWidth, plot.bottom() - y), ink);
  }
}

}  // namespace quedra
