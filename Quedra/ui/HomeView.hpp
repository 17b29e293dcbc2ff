// The Home page: whether dictation is ready and, when not, a set-up checklist with one
// action per missing item and the start-at-login switch; the newest transcript or a hint
// to try it, the status line with what a store could not save, and what is new in this
// version. Drawn from a fresh Controller::homeState snapshot on every change of the
// controller or the history, and when shown.
// Main thread only.
#pragma once

#include <QWidget>
#include <array>

#include "Quedra/controller/HomeState.hpp"

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quedra {

class BrandWarning;
class Controller;
class HistoryStore;
class NavigationStore;

class HomeView : public QWidget {
 public:
  HomeView(Controller& controller, HistoryStore& history, NavigationStore& navigation,
           QWidget* parent = nullptr);
  ~HomeView() override;

  // Re-reads the permissions and the start-at-login state (when shown and whenever the
  // application becomes active again).
  void refreshFromSystem();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct ChecklistRow {
    QLabel* mark;
    QPushButton* button;
    QWidget* spinner;
  };
  QWidget* readinessBlock();
  QWidget* setupBlock();
  QWidget* launchAtLoginGroup();
  QWidget* tryItBlock();
  QWidget* whatsNewCard(const ReleaseNotes& notes);
  void render();
  void detachFromHistory();

  Controller& controller_;
  HistoryStore& history_;
  NavigationStore& navigation_;
  int controllerSubscription_ = 0;
  int historySubscription_ = 0;

  QLabel* readinessMark_;
  QWidget* readinessSpinner_;
  QLabel* readinessLine_;
  QProgressBar* readinessProgress_;
  QPushButton* chooseShortcut_;
  QWidget* setup_;
  std::array<ChecklistRow, 4> rows_{};
  QPushButton* launchSwitch_;
  QLabel* launchMark_;
  QPushButton* openLoginItems_;
  QLabel* needsApproval_;
  QLabel* launchMessage_;
  QWidget* transcriptCard_;
  QLabel* transcript_;
  QLabel* hint_;
  QLabel* status_;
  BrandWarning* storageNotice_;
  // A failed switch, while the model used before it is back.
  BrandWarning* switchNotice_;
  QBoxLayout* content_;
  QWidget* whatsNew_ = nullptr;
  std::optional<ReleaseNotes> notesShown_;
};

}  // namespace quedra
