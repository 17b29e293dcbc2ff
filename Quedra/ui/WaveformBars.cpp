/*
 * Draws a row of level bars from a set of inputs and a clock. Each setter stores its value and
 * calls refresh(), which starts or stops the repaint timer and asks for a repaint; painting then
 * takes the time from the clock and computes the bars afresh, so no bar state is carried between
 * frames.
 */
#include "Quedra/ui/WaveformBars.hpp"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace quedra {
namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC, the waveform's time origin.
constexpr double kReferenceDateOffset = 978307200.0;
constexpr double kSpacing = 2.0;
const QColor kBarColor(0xED, 0xEB, 0xE7);

// For example, 978307201500 ms since the Unix epoch gives 1.5.
double wallClock() { return QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDateOffset; }

}  // namespace

WaveformBars::WaveformBars(QWidget* parent) : QWidget(parent), clock_(wallClock), timer_(new QTimer(this)) {
  timer_->setInterval(1000 / 60);
  connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  setAccessibleName("Microphone level");
}

void WaveformBars::setInputs(double level, bool transcribing, bool recording) {
  inputs_.level = level;
  inputs_.transcribing = transcribing;
  inputs_.recording = recording;
  refresh();
}

void WaveformBars::setReduceMotion(bool reduceMotion) {
  inputs_.reduceMotion = reduceMotion;
  refresh();
}

// `clock` must be callable: frame() calls it without a check.
void WaveformBars::setClock(std::function<double()> clock) {
  clock_ = std::move(clock);
  refresh();
}

void WaveformBars::refresh() {
  setAccessibleName(inputs_.transcribing ? "Transcribing audio" : "Microphone level");
  if (waveform::animates(inputs_)) {
    // A running timer is left alone, since start() would restart its interval and a quick run of
    // level changes could keep putting off the next tick.
    if (!timer_->isActive()) timer_->start();
  } else {
    timer_->stop();
  }
  QWidget::update();
}

bool WaveformBars::ticking() const { return timer_->isActive(); }

waveform::Frame WaveformBars::frame() const {
  waveform::Frame frame = inputs_;
  frame.time = clock_();
  return frame;
}

std::vector<double> WaveformBars::barHeights() const {
  // The time is read once, so all the bars belong to the same instant.
  const waveform::Frame current = frame();
  std::vector<double> heights;
  heights.reserve(waveform::kBarCount);
  for (int i = 0; i < waveform::kBarCount; ++i) heights.push_back(waveform::barHeight(i, current, height()));
  return heights;
}

void WaveformBars::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const std::vector<double> heights = barHeights();
  // The gaps are taken off first: 56 bars have 55 gaps of 2, so a 222 wide widget leaves 112, or 2
  // for each bar.
  const double barWidth = (width() - kSpacing * (waveform::kBarCount - 1)) / waveform::kBarCount;
  const double middle = height() / 2.0;
  for (int i = 0; i < waveform::kBarCount; ++i) {
    QColor color = kBarColor;
    color.setAlphaF(static_cast<float>(waveform::barOpacity(i)));
    const QRectF bar(i * (barWidth + kSpacing), middle - heights[i] / 2, barWidth, heights[i]);
    // Half the shorter side gives fully round ends, also when a bar is lower than it is wide.
    const double radius = std::min(bar.width(), bar.height()) / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bar, radius, radius);
    painter.fillPath(capsule, color);
  }
}

}  // namespace quedra
