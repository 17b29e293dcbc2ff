// The recording overlay's content, 330 pixels wide: above, a bubble with the live-preview
// words while there are any; below, the 330 x 92 card with the waveform and the status row
// (status dot, status text, elapsed time and shortcut badge while recording, cancel button
// while recording or transcribing). It shows only the controller's published state, in a
// fixed dark look, and its one action is cancelling the dictation (`DictationCycle::cancel`).
// Main thread only.
#pragma once

#include <QWidget>
#include <vector>

class QAbstractButton;
class QLabel;

namespace quedra {

class Controller;
class ShrinkingLabel;
class WaveformBars;

class OverlayView final : public QWidget {
 public:
  explicit OverlayView(Controller& controller, QWidget* parent = nullptr);
  ~OverlayView() override;

  // The parts, as shown now (for the panel and for tests).
  WaveformBars* waveform() const { return waveform_; }
  QWidget* card() const { return card_; }
  QWidget* statusDot() const { return dot_; }
  QLabel* elapsed() const { return elapsed_; }
  QLabel* badge() const { return badge_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  QString statusShown() const;
  // The words in the bubble (the beginning elided when they need more than three
  // lines); empty while the bubble is hidden.
  QString previewShown() const;
  // The dark surfaces (the bubble, then the card), and whether their corners are rounded.
  std::vector<QWidget*> surfaces() const { return {bubble_, card_}; }
  void setRoundedCorners(bool rounded);

 private:
  QWidget* makeBubble();
  QWidget* makeCard();
  QWidget* makeStatusRow();
  void refresh();

  Controller& controller_;
  int subscription_ = 0;
  QWidget* bubble_ = nullptr;
  QLabel* preview_ = nullptr;
  QWidget* card_ = nullptr;
  WaveformBars* waveform_ = nullptr;
  QWidget* dot_ = nullptr;
  ShrinkingLabel* status_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QLabel* badge_ = nullptr;
  QAbstractButton* cancel_ = nullptr;
};

}  // namespace quedra
