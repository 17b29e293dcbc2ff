#include "Quedra/selftest/checks/MainMenuChecks.hpp"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/menus/AppMenu.hpp"
#include "Quedra/menus/AppMenuTarget.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/PageProbe.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/ValueText.hpp"
#include "Quedra/selftest/harness/WindowController.hpp"
#include "Quedra/ui/PresentedWindow.hpp"
#include "Quedra/ui/QtUserInterface.hpp"
#include "Quedra/ui/SettingsView.hpp"

namespace quedra::selftest {
namespace {

// What the application's delegate does with the menu's own actions, on the check's
// controller.
class ControllerMenuTarget final : public AppMenuTarget {
 public:
  explicit ControllerMenuTarget(Controller& controller) : controller_(controller) {}
  void showSettingsPage() override { controller_.windows().showSettingsPage(); }
  void toggleSidebar() override { controller_.windows().toggleSidebar(); }

 private:
  Controller& controller_;
};

std::string pageName(WindowPage page) {
  switch (page) {
    case WindowPage::home:
      return "home";
    case WindowPage::models:
      return "models";
    case WindowPage::history:
      return "history";
    case WindowPage::stats:
      return "stats";
    case WindowPage::vocabulary:
      return "vocabulary";
    case WindowPage::settings:
      return "settings";
  }
  return "?";
}

// A shortcut in the desktop's key names: Ctrl, Alt, Shift, Super, then the key.
std::string shortcutLabel(const QKeySequence& sequence) {
  if (sequence.isEmpty()) return {};
  const QKeyCombination combination = sequence[0];
  const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
  std::string label;
  if (modifiers & Qt::ControlModifier) label += "Ctrl+";
  if (modifiers & Qt::AltModifier) label += "Alt+";
  if (modifiers & Qt::ShiftModifier) label += "Shift+";
  if (modifiers & Qt::MetaModifier) label += "Super+";
  return label + QKeySequence(combination.key()).toString(QKeySequence::PortableText).toStdString();
}

std::string menuText(const QAction* action) { return action->text().replace("&&", "&").toStdString(); }

QMenu* topMenu(QMenuBar& bar, const std::string& title) {
  for (QAction* action : bar.actions())
    if (menuText(action) == title && action->menu()) return action->menu();
  return nullptr;
}

std::vector<QAction*> itemsTitled(QMenu* menu, const std::string& title) {
  std::vector<QAction*> found;
  if (menu)
    for (QAction* action : menu->actions())
      if (menuText(action) == title) found.push_back(action);
  return found;
}

// Windows titled like a settings window of their own, beside the one main window.
std::vector<std::string> settingsWindows() {
  std::vector<std::string> found;
  for (const QWidget* widget : QApplication::topLevelWidgets()) {
    const std::string title = widget->windowTitle().toStdString();
    if (widget->isVisible() && title.size() >= 9 && title.ends_with(" Settings"))
      found.push_back("'" + title + "'");
  }
  return found;
}

bool sidebarHidden(PresentedWindow& window) { return window.settingsView()->sidebar()->isHidden(); }

void checkMenuBar(QMenuBar& bar) {
  std::vector<std::string> titles;
  for (const QAction* action : bar.actions()) titles.push_back(menuText(action));
  expect(titles == std::vector<std::string>{"Quedra", "Edit", "View", "Window"},
         "The window's main menu is the app's own, got " + listText(titles));
  const auto settings = itemsTitled(topMenu(bar, "Quedra"), "Settings\u2026");
  std::vector<std::string> named;
  for (const QAction* action : settings) named.push_back(shortcutLabel(action->shortcut()));
  expect(settings.size() == 1 && named.front() == "Ctrl+,",
         "The app menu has one Settings… Ctrl+, item, got " + listText(named));
  expect(itemsTitled(topMenu(bar, "View"), "Toggle Sidebar").size() == 1,
         "The View menu must offer Toggle Sidebar once");
}

void checkSettingsItem(TestController& controller, QMenuBar& bar) {
  controller->navigation.page.set(WindowPage::home);
  controller->windows().settingsWindow()->performClose();
  pump();
  itemsTitled(topMenu(bar, "Quedra"), "Settings\u2026").front()->trigger();
  pump();
  MainWindow* window = controller->windows().settingsWindow();
  const WindowPage page = controller->navigation.page();
  expect(window && window->isVisible() && page == WindowPage::settings,
         "The app menu's Settings… must open the Quedra window on Settings, got page " + pageName(page));
  expect(settingsWindows().empty(),
         "Opening Settings must not create a settings window of its own, got " + listText(settingsWindows()));
}

void checkToggleSidebar(PresentedWindow& window, QMenuBar& bar) {
  QAction* toggle = itemsTitled(topMenu(bar, "View"), "Toggle Sidebar").front();
  const bool hidden = sidebarHidden(window);
  toggle->trigger();
  pump();
  expect(sidebarHidden(window) != hidden, "View › Toggle Sidebar must toggle the sidebar");
  toggle->trigger();
  pump();
  expect(sidebarHidden(window) == hidden, "View › Toggle Sidebar must toggle the sidebar back");
}

void checkShortcuts(QMenuBar& bar) {
  std::vector<std::string> labels;
  for (const QAction* top : bar.actions())
    if (top->menu())
      for (const QAction* action : top->menu()->actions())
        if (!action->shortcut().isEmpty()) labels.push_back(shortcutLabel(action->shortcut()));
  for (const char* expected : {"Ctrl+,", "Ctrl+Q", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+X", "Ctrl+C", "Ctrl+V",
                               "Ctrl+A", "Ctrl+Super+S", "Ctrl+W", "Ctrl+M"})
    expect(std::find(labels.begin(), labels.end(), expected) != labels.end(),
           std::string("The main menu must keep ") + expected + ", got " + listText(labels));
}

}  // namespace

void checkMainMenu(SelfTestRun& run) {
  TestController controller;
  ControllerMenuTarget target(*controller);
  const AppMenu::Built menu = AppMenu::make(target);
  controller->services().userInterface =
      std::make_shared<QtUserInterface>(menu.mainMenu, performStandardAction);
  run.teardown.add([weak = std::weak_ptr<Controller>(controller.controller)] {
    if (const auto alive = weak.lock())
      if (MainWindow* window = alive->windows().settingsWindow()) window->performClose();
  });
  controller->windows().showSettings();
  pump();
  PresentedWindow* window = PageProbe::mainWindow(*controller);
  expect(window != nullptr && window->menuBar() != nullptr, "The Quedra window must carry the main menu");
  QMenuBar& bar = *window->menuBar();
  checkMenuBar(bar);
  checkSettingsItem(controller, bar);
  checkToggleSidebar(*window, bar);
  checkShortcuts(bar);
  run.pass(
      "main menu — Settings… (Ctrl+,) opens the Settings page, View › Toggle Sidebar hides and shows the "
      "sidebar, and the standard shortcuts are kept");
}

}  // namespace quedra::selftest
