// The main window's root view: the sidebar of the six pages, in the sidebar's order with
// their symbols, beside the page chosen by the navigation store. It installs the brand
// styles for everything below it, in the desktop's light or dark palette, and asks the
// controller to re-evaluate memory sampling once per real change of page. Only the
// current page's widgets exist. Main thread only.
#pragma once

#include <QWidget>

#include "Quedra/windows/NavigationStore.hpp"

class QListWidget;
class QSplitter;
class QToolButton;

namespace quedra {

class Controller;

class SettingsView : public QWidget {
 public:
  // The object name of the split view between the sidebar and the page.
  static constexpr const char* kSidebarSplitName = "sidebarSplit";
  static constexpr int kSidebarMinimumWidth = 200;
  static constexpr int kSidebarMaximumWidth = 280;
  // The band along the top of the window that holds the sidebar's toggle: the sidebar's
  // rows start below it, and so does the page while the sidebar is hidden.
  static constexpr int kTopBand = 36;

  SettingsView(Controller& controller, NavigationStore& navigation, QWidget* parent = nullptr);
  ~SettingsView() override;

  // Collapses or expands the sidebar of the first settings view at or below `root`,
  // depth first; false when there is none.
  static bool toggleSidebar(QWidget* root);
  void setSidebarHidden(bool hidden);

  // The page whose view is shown, and that view.
  WindowPage pageShown() const { return shown_; }
  QWidget* pageView() const { return pageView_; }
  QString pageTitleShown() const;
  QListWidget* sidebar() const { return sidebar_; }
  // The one button that hides and shows the sidebar, in the top band over it.
  QToolButton* sidebarToggle() const { return sidebarToggle_; }
  bool darkAppearance() const { return dark_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showPage(WindowPage page);
  void applyAppearance();
  void drawSidebarSymbols();
  void drawSidebarToggle();
  QWidget* makePage(WindowPage page);

  Controller& controller_;
  NavigationStore& navigation_;
  int subscription_ = 0;
  bool dark_ = false;
  bool applyingAppearance_ = false;
  WindowPage shown_ = WindowPage::home;
  QSplitter* split_;
  QListWidget* sidebar_;
  QWidget* detail_;
  QToolButton* sidebarToggle_;
  QWidget* pageView_ = nullptr;
};

}  // namespace quedra
