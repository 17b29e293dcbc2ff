// The main window's root view: the sidebar of pages beside the current page. Until the
// pages exist, each page shows its title. Main thread only.
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QSplitter;

namespace quedra {

class Controller;
class NavigationStore;

class SettingsView : public QWidget {
 public:
  // The object name of the split view between the sidebar and the page.
  static constexpr const char* kSidebarSplitName = "sidebarSplit";

  SettingsView(Controller& controller, NavigationStore& navigation, QWidget* parent = nullptr);
  ~SettingsView() override;

  // Collapses or expands the sidebar of the first sidebar split view below `root`, depth
  // first; false when there is none.
  static bool toggleSidebar(QWidget* root);

  QString pageTitleShown() const;

 private:
  void showPage();

  Controller& controller_;
  NavigationStore& navigation_;
  int subscription_ = 0;
  QListWidget* sidebar_;
  QLabel* pageTitle_;
};

}  // namespace quedra
