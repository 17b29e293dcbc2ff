// One card of the Models page for one model of the lineup. Main thread only.
#pragma once

#include <QWidget>

#include "Quedra/controller/ModelRows.hpp"
#include "Quedra/speech/SupportedModels.hpp"

class QBoxLayout;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quedra {

class BrandWarning;
class Controller;

class ModelRowView : public QWidget {
 public:
  ModelRowView(Controller& controller, SupportedModel entry, QWidget* parent = nullptr);

  // Redraws the card from the controller (state, control, language, progress, failure).
  void render();
  ModelRowState state() const;
  const SupportedModel& entry() const { return entry_; }
  bool showingDetails() const { return showingDetails_; }
  QPushButton* useButton() const { return use_; }
  QPushButton* detailsToggle() const { return detailsToggle_; }
  // Shown while the loaded engine says its files should be made again.
  QPushButton* convertAgainButton() const { return convertAgain_; }
  bool ratingsStacked() const { return stacked_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ModelRowState stateFor(bool cached) const;
  QWidget* stateControl();
  QWidget* reconversionRow();
  QWidget* ratingRow(const QString& label, const QString& value, int position);
  void arrangeRatings(bool stacked);

  Controller& controller_;
  SupportedModel entry_;
  bool showingDetails_ = false;
  bool rendering_ = false;
  bool stacked_ = false;

  QWidget* active_;
  QLabel* activeIcon_;
  QLabel* activeLabel_;
  QPushButton* use_;
  QLabel* size_;
  QBoxLayout* ratings_;
  QWidget* speedRow_;
  QWidget* accuracyRow_;
  QWidget* language_;
  QComboBox* languagePicker_;
  QProgressBar* progress_;
  QLabel* progressLine_;
  BrandWarning* failure_;
  QWidget* reconversion_;
  QPushButton* convertAgain_;
  QPushButton* detailsToggle_;
  QLabel* detailsMark_;
  QWidget* details_;
};

}  // namespace quedra
