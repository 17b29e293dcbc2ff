/*
 * Drives one controller from its menu to its windows and checks each stage. The menu is examined
 * twice: as the Menu model that the builder updates, and as the QMenu the tray opens. Performing
 * Open Quedra then brings up the settings window that the later presentation and placement checks
 * rely on, so the menu check has to run first. The placement rules are tried on made-up displays
 * with known numbers before they are applied to the attached screens.
 */
#include "Quedra/selftest/checks/TrayMenuChecks.hpp"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <memory>

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/StatusMenu.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/ValueText.hpp"
#include "Quedra/selftest/harness/WindowController.hpp"
#include "Quedra/system/ProcessArguments.hpp"
#include "Quedra/ui/TrayStatusItem.hpp"
#include "Quedra/windows/MainWindow.hpp"
#include "Quedra/windows/OverlayPanel.hpp"
#include "Quedra/windows/WindowPresentation.hpp"

namespace quedra::selftest {
namespace {

namespace layout = window_layout;

constexpr const char* kDictationPrefix = "Start / stop dictation \u00b7 ";

// The first top-level item with `action`; submenus are not searched.
std::shared_ptr<MenuItem> itemWithAction(const Menu& menu, const std::string& action) {
  for (const auto& item : menu.items())
    if (item->action == action) return item;
  return nullptr;
}

// The failure text is built before `expect` is called, even when the item is missing, so a null
// item must still give a printable name.
std::string titleOf(const std::shared_ptr<MenuItem>& item) {
  return item ? "'" + item->title + "'" : "'nil'";
}

// The texts of the tray's rendered menu, as the user reads them.
std::vector<std::string> shownTitles(QMenu& menu) {
  // Sent by hand, so that what is directly connected to the menu's opening runs without a popup
  // appearing; the actions are read only afterwards.
  Q_EMIT menu.aboutToShow();
  std::vector<std::string> titles;
  for (const QAction* action : menu.actions())
    if (!action->isSeparator() && action->isVisible()) titles.push_back(action->text().toStdString());
  return titles;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void checkMenu(SelfTestRun& run, TestController& controller) {
  StatusMenu& status = controller->statusMenu();
  auto* tray = dynamic_cast<TrayStatusItem*>(status.item());
  const auto menu = status.menu();
  expect(tray != nullptr && menu != nullptr, "The controller must put its menu in the tray");

  const auto dictation = itemWithAction(*menu, "toggle");
  const std::string label = controller->shortcut().displayLabel();
  expect(dictation && dictation->title == kDictationPrefix + label,
         "The dictation item shows the current shortcut, got " + titleOf(dictation));
  const auto open = itemWithAction(*menu, "showSettings");
  expect(open && open->title == "Open Quedra",
         "The menu offers Open Quedra to open the window, got " + titleOf(open));
  // itemWithAction stops at the first match, so a second item with the same action shows up only
  // in this count.
  long long opens = 0;
  for (const auto& item : menu->items()) opens += item->action == "showSettings";
  expect(opens == 1, "The menu offers exactly one way to open the window");
  for (const auto& item : menu->items())
    expect(item->title != "Settings\u2026", "The former Settings\u2026 item is replaced, not duplicated");
  expect(open && open->enabled, "Open Quedra is enabled");
  const auto pasteLast = itemWithAction(*menu, "pasteLastTranscript");
  expect(pasteLast && pasteLast->title == "Paste Last Transcript" && !pasteLast->enabled,
         "Paste Last's title and disabled state are unchanged on a fresh menu");

  // The label is written in symbols while the expected title reads Ctrl+Alt+D, so a menu that
  // copied the label unchanged would fail.
  Shortcut changed;
  changed.key = 2;
  changed.modifiers = Shortcut::kControl | Shortcut::kOption;
  changed.label = "\u2303\u2325D";
  controller->shortcut.set(changed);
  // The update has to rewrite the item in place: `dictation` was fetched before the change and is
  // read again below, so a rebuilt item would leave it with the old title.
  status.builder().menuNeedsUpdate(*menu);
  expect(dictation->title == std::string(kDictationPrefix) + "Ctrl+Alt+D",
         "The dictation item's shortcut updates after the shortcut changes, got " + titleOf(dictation));
  // What the tray shows once it opens the menu.
  QMenu* shown = tray->contextMenu();
  expect(shown != nullptr, "The tray must open the status menu");
  const auto titles = shownTitles(*shown);
  expect(contains(titles, std::string(kDictationPrefix) + "Ctrl+Alt+D") && contains(titles, "Open Quedra"),
         "The tray's menu shows the dictation item and Open Quedra, got " + listText(titles));

  // The pump gives events posted by the action a turn before the window's visibility is read.
  open->perform();
  pump();
  MainWindow* window = controller->windows().settingsWindow();
  const bool visible = window && window->isVisible();
  expect(visible,
         std::string("Open Quedra's action opens the window, got visible ") + (visible ? "true" : "false"));
  run.pass("tray menu — shortcut on the dictation item, Open Quedra opens the window, Paste Last unchanged");
}

void checkPresentation(SelfTestRun& run, TestController& controller) {
  // The two production calls cover both launch modes by argument; the expectations after them look
  // at the running process and at the services this controller was given.
  expect(ControllerServices::production(false).presentation == WindowPresentation::activating,
         "An ordinary launch activates Quedra and focuses its window");
  expect(ControllerServices::production(true).presentation == WindowPresentation::orderingOnly,
         "--self-test orders the window in without activating Quedra");
  expect(selfTestSwitchIsOn(), "This self-test process presents windows without taking focus");
  expect(controller->services().presentation == WindowPresentation::orderingOnly,
         "Checks in the self-test process inherit the non-focusing presentation");
  // checkMenu has shown the settings window by now; an activation event still waiting would be
  // handled in this pump, before the state is read.
  pump();
  expect(
      QGuiApplication::applicationState() != Qt::ApplicationActive && QApplication::activeWindow() == nullptr,
      "The self-test process never activates Quedra, even after its windows are shown");
  run.pass(
      "window presentation \u2014 ordinary launches activate and focus, the self-test presents without "
      "taking "
      "focus");
}

std::vector<Rect> attachedDisplays() {
  std::vector<Rect> displays;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    displays.push_back({double(g.x()), double(g.y()), double(g.width()), double(g.height())});
  }
  return displays;
}

void checkOffEveryDisplay(SelfTestRun& run, TestController& controller) {
  // A 1512 by 982 primary display with a 1920 by 1080 one left of it.
  const std::vector<Rect> pair = {{0, 0, 1512, 982}, {-1920, 0, 1920, 1080}};
  // The rightmost edge is 0 + 1512, since the left display ends at x = 0, and the expected 1712
  // leaves a gap of 200 beyond it. A window 640 wide placed there covers x from 1712 to 2352 and
  // touches neither display.
  const auto origin = layout::hiddenOrigin(pair);
  expect(origin.has_value(), "Two displays must have a hidden origin");
  expect(origin->x == 1712 && origin->y == 0, "The hidden origin sits right of the rightmost display, got (" +
                                                  numberText(origin->x) + ", " + numberText(origin->y) + ")");
  expect(!layout::hiddenOrigin({}), "With no display there is no hidden origin to place a window at");
  expect(layout::isOutsideEveryDisplay({1712, 0, 640, 552}, pair),
         "A window at the hidden origin lies outside every display");
  expect(!layout::isOutsideEveryDisplay({30, 30, 640, 552}, pair),
         "A window on the primary display is not outside every display");
  // From x = 1400 the window reaches 2040, so 112 of its 640 units are still on the primary
  // display; a partial overlap is enough to count as on a display.
  expect(!layout::isOutsideEveryDisplay({1400, 100, 640, 552}, pair),
         "A window straddling a display edge is not outside every display");

  // An empty list has no hidden origin, as shown above, so a run without a screen stops here and
  // not at the window checks.
  const auto displays = attachedDisplays();
  expect(layout::hiddenOrigin(displays).has_value(),
         "The self-test needs a display to hide its windows from");
  MainWindow* window = controller->windows().settingsWindow();
  expect(window != nullptr, "The menu controller must have a settings window once it is shown");
  expect(layout::isOutsideEveryDisplay(window->frame(), displays),
         "The settings window lies outside every display in the self-test, got frame " +
             rectText(window->frame()));
  controller->windows().showOverlay();
  pump();
  OverlayPanel* overlay = controller->windows().overlay();
  expect(overlay != nullptr, "The recording overlay must exist once it is shown");
  // Copied while the overlay is still up; the overlay is then hidden before the expectation, so a
  // failed placement does not leave it showing.
  const Rect frame = overlay->frame();
  overlay->orderOut();
  expect(layout::isOutsideEveryDisplay(frame, displays),
         "The recording overlay lies outside every display in the self-test, got frame " + rectText(frame));
  run.pass(
      "off every display — the settings window and the recording overlay are ordered in outside every "
      "display, "
      "and the placement is pinned");
}

}  // namespace

// start has to come first, because checkMenu reads the tray item at once and the other two checks
// reuse the same controller.
void checkTrayMenu(SelfTestRun& run) {
  TestController controller = makeWindowController(run);
  controller->statusMenu().start();
  checkMenu(run, controller);
  checkPresentation(run, controller);
  checkOffEveryDisplay(run, controller);
}

}  // namespace quedra::selftest
