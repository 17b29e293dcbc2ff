/*
 * Checks the main menu at two levels: the Menu model the application shell installed, and the
 * QMenuBar a window builds from it. checkMainMenu inspects the model first, then lends the shell a
 * test controller whose interface uses that same menu, so triggered items act on that controller.
 * The steps share one window and one navigation state and depend on their order: the reopen leaves
 * the window closed for the key check, and checkMenuBar proves that items exist before later steps
 * take them without looking.
 */
#include "Quedra/selftest/checks/MainMenuChecks.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/selftest/harness/ApplicationShell.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/PageProbe.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "Quedra/selftest/harness/ValueText.hpp"
#include "Quedra/ui/PresentedWindow.hpp"
#include "Quedra/ui/QtUserInterface.hpp"
#include "Quedra/ui/SettingsView.hpp"
#include "Quedra/windows/MainWindow.hpp"

namespace quedra::selftest {
namespace {

// A shortcut in the desktop's key names: Ctrl, Alt, Shift, Super, then the key.
std::string shortcutLabel(const QKeySequence& sequence) {
  // An action with no shortcut gives an empty label. Otherwise just the first chord of the
  // sequence is labelled, which is all these single-chord shortcuts have.
  if (sequence.isEmpty()) return {};
  const QKeyCombination combination = sequence[0];
  const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
  std::string label;
  if (modifiers & Qt::ControlModifier) label += "Ctrl+";
  if (modifiers & Qt::AltModifier) label += "Alt+";
  if (modifiers & Qt::ShiftModifier) label += "Shift+";
  if (modifiers & Qt::MetaModifier) label += "Super+";
  // The modifiers are written out above in a fixed order and Qt names the bare key alone, because
  // its portable text would say "Meta" for Super. Control and Meta with S thus give
  // "Ctrl+Super+S", the form checkShortcuts looks for.
  return label + QKeySequence(combination.key()).toString(QKeySequence::PortableText).toStdString();
}

// Qt writes a literal ampersand as "&&", which is folded back here. A single "&" marking a
// mnemonic stays in the text, so a title that has one does not equal its plain form.
std::string menuText(const QAction* action) { return action->text().replace("&&", "&").toStdString(); }

// Gives null when no top entry has both the title and a menu. itemsTitled accepts that null and
// returns an empty list, so a missing menu ends in a failed expectation with its message.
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
    // The leading space counts: "Audio Settings" is caught, while a window titled just "Settings"
    // is not.
    if (widget->isVisible() && title.size() >= 9 && title.ends_with(" Settings"))
      found.push_back("'" + title + "'");
  }
  return found;
}

// isHidden reports the sidebar's own hidden state, so the answer does not change when the window
// around it is closed, as isVisible would.
bool sidebarHidden(PresentedWindow& window) { return window.settingsView()->sidebar()->isHidden(); }

void checkMenuBar(QMenuBar& bar) {
  std::vector<std::string> titles;
  for (const QAction* action : bar.actions()) titles.push_back(menuText(action));
  expect(titles == std::vector<std::string>{"Quedra", "Edit", "View", "Window"},
         "The window's main menu is the app's own, got " + listText(titles));
  const auto settings = itemsTitled(topMenu(bar, "Quedra"), "Settings\u2026");
  std::vector<std::string> named;
  for (const QAction* action : settings) named.push_back(shortcutLabel(action->shortcut()));
  // The count is tested first, so front() is reached only when there is an item to read.
  expect(settings.size() == 1 && named.front() == "Ctrl+,",
         "The app menu has one Settings… Ctrl+, item, got " + listText(named));
  expect(itemsTitled(topMenu(bar, "View"), "Toggle Sidebar").size() == 1,
         "The View menu must offer Toggle Sidebar once");
}

void checkSettingsItem(TestController& controller, QMenuBar& bar) {
  // The comma key check left the window open on Settings. Going to Home and closing it first means
  // that the trigger has to do both things, show the window and change the page. The window must
  // already exist, since it is used here without a null test.
  controller->navigation.page.set(WindowPage::home);
  controller->windows().settingsWindow()->performClose();
  pump();
  itemsTitled(topMenu(bar, "Quedra"), "Settings\u2026").front()->trigger();
  pump();
  // Asked for again after the trigger, so the check looks at the window the controller has now and
  // not at the one that was closed.
  MainWindow* window = controller->windows().settingsWindow();
  const WindowPage page = controller->navigation.page();
  expect(window && window->isVisible() && page == WindowPage::settings,
         "The app menu's Settings… must open the Quedra window on Settings, got page " + pageText(page));
  expect(settingsWindows().empty(),
         "Opening Settings must not create a settings window of its own, got " + listText(settingsWindows()));
}

void checkToggleSidebar(PresentedWindow& window, QMenuBar& bar) {
  QAction* toggle = itemsTitled(topMenu(bar, "View"), "Toggle Sidebar").front();
  // The check compares with the state it finds, so it works from a shown or a hidden sidebar, and
  // the second trigger puts that state back for the checks that follow.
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
  // Looks at the direct items of each top menu and does not descend further. Extra shortcuts are
  // allowed: the check fails only when one from the list below is absent.
  for (const QAction* top : bar.actions())
    if (top->menu())
      for (const QAction* action : top->menu()->actions())
        if (!action->shortcut().isEmpty()) labels.push_back(shortcutLabel(action->shortcut()));
  for (const char* expected : {"Ctrl+,", "Ctrl+Q", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+X", "Ctrl+C", "Ctrl+V",
                               "Ctrl+A", "Ctrl+Super+S", "Ctrl+W", "Ctrl+M"})
    expect(std::find(labels.begin(), labels.end(), expected) != labels.end(),
           std::string("The main menu must keep ") + expected + ", got " + listText(labels));
}

// The installed menu as the delegate made it: one Settings… item for Ctrl+, and its
// Toggle Sidebar, each acting through the delegate.
void checkInstalledItems(const Menu& mainMenu) {
  // The app menu is taken by position, as the first item, so its title plays no part here.
  const MenuItem* appItem = mainMenu.items().empty() ? nullptr : mainMenu.items().front().get();
  std::vector<std::string> commaItems;
  const MenuItem* settings = nullptr;
  if (appItem && appItem->submenu)
    for (const auto& item : appItem->submenu->items())
      if (item->keyEquivalent == ",") {
        commaItems.push_back(item->title);
        // Keeps the last match. That is unambiguous because the expectation below requires exactly
        // one, and it tests the count before it reads through this pointer, which is null when
        // nothing matched.
        settings = item.get();
      }
  expect(commaItems.size() == 1 && settings->title == "Settings\u2026" &&
             settings->modifiers == key_modifiers::kCommand,
         "The installed app menu has one Settings\u2026 Ctrl+, item, got " + listText(commaItems));
  // Both halves matter: the action name says what the item asks for, and the handler is what makes
  // it do anything when chosen.
  expect(settings->action == "showSettingsPage" && settings->handler,
         "The installed Settings\u2026 item opens the Settings page through the app delegate");
  const MenuItem* view = mainMenu.itemTitled("View");
  const MenuItem* toggle = view && view->submenu ? view->submenu->itemTitled("Toggle Sidebar") : nullptr;
  expect(toggle && toggle->action == "toggleSidebar" && toggle->handler,
         "The installed Toggle Sidebar item reaches the sidebar through the app delegate");
}

// What a menu bar does with a key press that reaches it: the enabled item whose shortcut is
// that key runs. False when no item has it.
bool performKeyEquivalent(QMenuBar& bar, const QKeyEvent& event) {
  // The key and its modifiers become a one-chord sequence, so a comma pressed with Control
  // compares equal to an item's "Ctrl+,". The search covers direct items of the top menus and
  // stops at the first enabled match, so one press runs one action.
  const QKeySequence pressed(event.keyCombination());
  for (const QAction* top : bar.actions())
    if (const QMenu* menu = top->menu())
      for (QAction* action : menu->actions())
        if (action->isEnabled() && action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
          action->trigger();
          return true;
        }
  return false;
}

void checkReopen(ApplicationShell& shell, TestController& controller) {
  shell.reopen();
  pump();
  MainWindow* window = controller->windows().settingsWindow();
  expect(window && window->isVisible(), "A reopen must show the Quedra window");
  expect(settingsWindows().empty(),
         "A reopen must not create a settings window of its own, got " + listText(settingsWindows()));
  // Leaves the window closed, so that its being visible in the comma key check is the work of the
  // key.
  window->performClose();
  pump();
}

void checkCommaKey(TestController& controller, QMenuBar& bar) {
  // The event is handed to performKeyEquivalent directly and never sent to a widget, so the result
  // does not depend on which window has the focus.
  const QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, ",");
  expect(performKeyEquivalent(bar, press), "Ctrl+, must be handled by the installed app menu");
  pump();
  MainWindow* window = controller->windows().settingsWindow();
  const WindowPage page = controller->navigation.page();
  expect(window && window->isVisible() && page == WindowPage::settings,
         "Ctrl+, must open the Quedra window on Settings, got page " + pageText(page));
  expect(settingsWindows().empty(),
         "Ctrl+, must not create a settings window of its own, got " + listText(settingsWindows()));
}

}  // namespace

void checkMainMenu(SelfTestRun& run) {
  ApplicationShell* shell = run.shell;
  expect(shell && shell->installedMainMenu(),
         "The self-test runs under the app delegate and its installed menu");
  const auto installed = shell->installedMainMenu();
  checkInstalledItems(*installed);

  // The delegate's menu actions and its reopen act on the check's controller, whose
  // window carries the installed menu, as the running application's does.
  TestController controller(run);
  // The interface is replaced and the controller adopted before the first reopen, so the window
  // shown by it already has the installed menu and the shell already acts on this controller.
  controller->services().userInterface = std::make_shared<QtUserInterface>(installed, performStandardAction);
  shell->adoptController(controller.controller);
  // The shell is shared by the whole run, so it must let go of this check's controller afterwards.
  // The weak pointer keeps the teardown from prolonging the controller's life: if it is already
  // gone there is no window to close, and the shell is still detached.
  run.teardown.add([shell, weak = std::weak_ptr<Controller>(controller.controller)] {
    if (const auto alive = weak.lock())
      if (MainWindow* window = alive->windows().settingsWindow()) window->performClose();
    shell->adoptController(nullptr);
  });
  checkReopen(*shell, controller);
  PresentedWindow* window = PageProbe::mainWindow(*controller);
  expect(window != nullptr && window->menuBar() != nullptr, "The Quedra window must carry the main menu");
  QMenuBar& bar = *window->menuBar();
  // Comes before the sidebar and Settings steps because they call front() on the items found,
  // which needs the presence proved here.
  checkMenuBar(bar);
  checkCommaKey(controller, bar);
  checkToggleSidebar(*window, bar);
  checkSettingsItem(controller, bar);
  checkShortcuts(bar);
  run.pass(
      "main menu \u2014 the delegate's installed menu: a reopen shows the window, Ctrl+, and "
      "Settings\u2026 open the Settings page through the delegate, View \u203A Toggle Sidebar hides and "
      "shows the sidebar, and the standard shortcuts are kept");
}

}  // namespace quedra::selftest
