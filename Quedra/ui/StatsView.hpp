// The Stats page: header with "Reset Stats…" and its confirmation, the refusal warning,
// the range buttons, the empty-state line, one tile per measure in a grid of columns at
// least 130 wide, the per-day chart card with its measure picker and the time-saved card
// with the typing-speed stepper. Figures come from StatsSummary; the reset flow is
// StatsResetModel's. Redraws when the store or the typing speed changes. Main thread only.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "Quedra/controller/StatsMeasure.hpp"
#include "Quedra/controller/StatsResetModel.hpp"
#include "platform/core/Date.hpp"

class QComboBox;
class QGridLayout;
class QLabel;
class QMessageBox;
class QPushButton;

namespace quedra {

class BrandWarning;
class StatsBarChart;
class StatsStore;
class TypingSpeedPreference;

class StatsView : public QWidget {
 public:
  using Clock = std::function<platform::Date()>;

  // `store` and `typingSpeed` must outlive the view; `now` decides which day is today.
  StatsView(StatsStore& store, TypingSpeedPreference& typingSpeed, Clock now, QWidget* parent = nullptr);
  StatsView(StatsStore& store, TypingSpeedPreference& typingSpeed, QWidget* parent = nullptr);
  ~StatsView() override;

  StatsResetModel& resetModel() { return reset_; }
  StatsRange range() const { return range_; }
  void setRange(StatsRange range);
  StatsMeasure measure() const { return measure_; }
  void setMeasure(StatsMeasure measure);

  QPushButton* resetButton() const { return resetButton_; }
  QPushButton* rangeButton(StatsRange range) const { return rangeButtons_[static_cast<int>(range)]; }
  QComboBox* measurePicker() const { return measurePicker_; }
  QLabel* tileValue(StatsMeasure measure) const { return tileValues_[static_cast<int>(measure)]; }
  StatsBarChart* chart() const { return chart_; }
  QPushButton* slower() const { return slower_; }
  QPushButton* faster() const { return faster_; }
  // The reset confirmation while it shows.
  QMessageBox* confirmation() const { return confirmation_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* header();
  QWidget* rangeRow();
  QWidget* chartCard();
  QWidget* timeSavedCard();
  void arrangeTiles();
  void refresh();
  void showConfirmation();

  StatsStore& store_;
  TypingSpeedPreference& typingSpeed_;
  Clock now_;
  StatsRange range_ = StatsRange::sevenDays;
  StatsMeasure measure_ = StatsMeasure::words;
  StatsResetModel reset_;
  int storeSubscription_ = 0;
  int writableSubscription_ = 0;
  int noticeSubscription_ = 0;
  int speedSubscription_ = 0;
  int resetSubscription_ = 0;
  int tileColumns_ = 0;
  QPushButton* resetButton_ = nullptr;
  BrandWarning* warning_ = nullptr;
  BrandWarning* notice_ = nullptr;  // what the store says is not saved, or was set aside
  std::array<QPushButton*, 3> rangeButtons_{};
  QLabel* emptyLine_ = nullptr;
  QWidget* tileGrid_ = nullptr;
  QGridLayout* tileLayout_ = nullptr;
  std::array<QWidget*, 5> tiles_{};
  std::array<QLabel*, 5> tileValues_{};
  QComboBox* measurePicker_ = nullptr;
  StatsBarChart* chart_ = nullptr;
  QLabel* speedLabel_ = nullptr;
  QPushButton* slower_ = nullptr;
  QPushButton* faster_ = nullptr;
  QMessageBox* confirmation_ = nullptr;
};

}  // namespace quedra
