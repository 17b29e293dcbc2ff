// The recording overlay's level display: 56 rounded bars drawn from the closed-form
// waveform (see Quedra/controller/Waveform.hpp), redrawn up to 60 times a second while it
// moves on its own and whenever an input changes. Announced as "Microphone level", or
// "Transcribing audio" while transcribing. Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "Quedra/controller/Waveform.hpp"

class QTimer;

namespace quedra {

class WaveformBars final : public QWidget {
 public:
  explicit WaveformBars(QWidget* parent = nullptr);

  // Sets the inputs; redraws at once and starts or stops the frame timer.
  void setInputs(double level, bool transcribing, bool recording);
  void setReduceMotion(bool reduceMotion);
  // Replaces the clock that gives the time in seconds since 2001-01-01 00:00:00 UTC.
  void setClock(std::function<double()> clock);

  // The 56 bar heights of the current frame at the widget's height.
  std::vector<double> barHeights() const;
  bool ticking() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  waveform::Frame frame() const;
  void refresh();

  waveform::Frame inputs_;
  std::function<double()> clock_;
  QTimer* timer_;
};

}  // namespace quedra
