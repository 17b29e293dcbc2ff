/*
 * Opens the window on Settings and checks the sidebar's shape, then hides and shows it in two
 * ways: through its accessible toggle button and through an item of a freshly built View menu.
 * Both ways act on the same list widget, whose hidden state is read after each press. Each step
 * expects the sidebar to be visible when it starts and leaves it visible for the next. The rows
 * are recorded before hiding and compared after the return.
 */
#include "Quedra/selftest/checks/SidebarChecks.hpp"

#include <QListWidget>
#include <QSplitter>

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
#include "Quedra/ui/SettingsView.hpp"

namespace quedra::selftest {
namespace {

// Forwards the main menu's own actions to the controller, as the application's delegate does.
class ControllerMenuTarget final : public AppMenuTarget {
 public:
  // Keeps a reference only, so the controller must outlive this target.
  explicit ControllerMenuTarget(Controller& controller) : controller_(controller) {}
  void showSettingsPage() override { controller_.windows().showSettingsPage(); }
  void toggleSidebar() override { controller_.windows().toggleSidebar(); }

 private:
  Controller& controller_;
};

Rect rectOf(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

// The sidebar's rows as shown: each row's text and its frame in the list.
std::vector<std::string> shownContent(const QListWidget& sidebar) {
  // Text and frame are joined, so comparing two results notices a renamed, reordered, moved or
  // resized row. visualItemRect is relative to the list's viewport, so the list's own place in the
  // window is not covered.
  std::vector<std::string> rows;
  for (int row = 0; row < sidebar.count(); ++row) {
    const QListWidgetItem* item = sidebar.item(row);
    rows.push_back(item->text().toStdString() + " " + rectText(rectOf(sidebar.visualItemRect(item))));
  }
  return rows;
}

// Any button whose label contains "sidebar" in any letter case counts, so the match does not
// depend on the exact wording. A missing label is taken as empty and does not match.
bool namesSidebar(const ElementFrame& record) {
  return record.role == kRoleButton &&
         QString::fromStdString(record.label.value_or("")).contains("sidebar", Qt::CaseInsensitive);
}

std::vector<ElementFrame> toggles(PresentedWindow& window, const std::string& name) {
  std::vector<ElementFrame> found;
  for (const auto& record : walkWindow(&window, name))
    if (namesSidebar(record)) found.push_back(record);
  return found;
}

void checkShape(PresentedWindow& window, const QListWidget& sidebar) {
  const QWidget* content = window.centralWidget();
  // Mapped into the central widget's coordinates, so that it can be compared with the content
  // height.
  const QRect frame(sidebar.mapTo(content, QPoint(0, 0)), sidebar.size());
  // Up to 12 units of margin are allowed at each end. QRect::bottom() is one less than top plus
  // height, hence the + 1: in a content height of 600, a bottom() of 587 gives 588 and just
  // passes.
  expect(frame.top() <= 12 && frame.bottom() + 1 >= content->height() - 12,
         "The sidebar must span the window from top to bottom, got " + rectText(rectOf(frame)) +
             ", content " + rectText(rectOf(content->rect())));
  expect(frame.width() < 240 && sidebar.minimumWidth() < 240,
         "The sidebar's default and minimum widths must be under 240 pt, got width " +
             numberText(frame.width()) + ", minimum " + numberText(sidebar.minimumWidth()));
}

// The one toggle, inside the band over the sidebar: left of the sidebar's right edge and
// above the sidebar's first row.
ElementFrame checkToggle(PresentedWindow& window, const QListWidget& sidebar) {
  const auto found = toggles(window, "Sidebar");
  std::vector<std::string> labels;
  for (const auto& record : found) labels.push_back(record.label.value_or(""));
  expect(found.size() == 1, "The sidebar must have one accessible toggle, got " + listText(labels));
  // The edges below are mapped to global coordinates to be comparable with this frame and with the
  // window's.
  const Rect toggle = found.front().frame;
  const double sidebarRight = sidebar.mapToGlobal(QPoint(sidebar.width(), 0)).x();
  const double rowsTop = sidebar.viewport()->mapToGlobal(QPoint(0, 0)).y();
  // Half a unit of slack is allowed on the right. Vertically the toggle's centre counts: at y 20
  // with height 24 the centre is 32, which passes if the rows start at 40.
  expect(toggle.minX() >= window.frame().minX() && toggle.maxX() <= sidebarRight + 0.5 &&
             toggle.y + toggle.height / 2 < rowsTop,
         "The toggle must sit inside the sidebar's top band, got " + rectText(toggle) + ", sidebar right " +
             numberText(sidebarRight));
  return found.front();
}

void checkToggleHidesAndShows(TestController& controller, PresentedWindow& window,
                              const QListWidget& sidebar) {
  // Taken before the first press, as the reference for the comparison at the end.
  const auto before = shownContent(sidebar);
  expect(before.size() >= 3, "The shown sidebar must lay out its content, got " + listText(before));
  const ElementFrame toggle = checkToggle(window, sidebar);
  expect(pressElement(toggle.element), "The sidebar toggle must hide the sidebar");
  pump();
  expect(sidebar.isHidden(), "The sidebar must collapse when its toggle is pressed");

  PageProbe probe;
  // Home's layout is checked while the sidebar is hidden, so this has to stay between the two
  // presses.
  probe.checkLayout(*controller, {"Home with sidebar hidden", "Try it", "Home", {}, false});

  // The window is walked again instead of reusing the earlier element, since the control that
  // restores the sidebar may be a different one. Here one or more is enough, whereas the shown
  // sidebar must have exactly one.
  const auto restore = toggles(window, "Hidden sidebar");
  expect(!restore.empty(), "A hidden sidebar must keep a reachable restore toggle");
  expect(pressElement(restore.front().element), "The sidebar toggle must show the sidebar again");
  pump();
  expect(!sidebar.isHidden(), "The sidebar must return when its toggle is pressed again");
  // Another turn for the main thread before the rows are read, because their frames must match as
  // well as their texts.
  pump();
  const auto after = shownContent(sidebar);
  expect(after == before, "The sidebar must return with the content it had before hiding, got " +
                              listText(after) + ", expected " + listText(before));
}

void checkViewMenu(TestController& controller, const QListWidget& sidebar) {
  // Declared before the menu built from it, so it is destroyed after that menu.
  ControllerMenuTarget target(*controller);
  const AppMenu::Built built = AppMenu::make(target);
  std::shared_ptr<MenuItem> toggle;
  // The menu is found by its title and the item by its action. Only the first menu titled View is
  // searched, and toggle stays null if the item is not there.
  for (const auto& top : built.mainMenu->items()) {
    if (top->title != "View") continue;
    if (top->submenu)
      for (const auto& item : top->submenu->items())
        if (item->action == "toggleSidebar") toggle = item;
    break;
  }
  expect(toggle != nullptr, "The View menu must offer Toggle Sidebar");
  namespace km = key_modifiers;
  // An item without modifiers counts as 0 and fails the comparison.
  expect(toggle->keyEquivalent == "s" && toggle->modifiers.value_or(0) == (km::kControl | km::kCommand),
         "Toggle Sidebar keeps Ctrl+Super+S");
  // Runs the item's action, which reaches the controller through target. The sidebar must be
  // visible at this point, or the first toggle would show it instead of hiding it.
  toggle->perform();
  pump();
  expect(sidebar.isHidden(), "View › Toggle Sidebar must hide the sidebar");
  toggle->perform();
  pump();
  expect(!sidebar.isHidden(), "View › Toggle Sidebar must show the sidebar again");
}

}  // namespace

void checkSidebar(SelfTestRun& run) {
  TestController controller = makeWindowController(run);
  controller->windows().showSettings();
  PresentedWindow* window = PageProbe::mainWindow(*controller);
  // The null tests come first in the chain, so the split view is looked up only when both the
  // window and its settings view exist.
  expect(window != nullptr && window->settingsView() != nullptr &&
             window->settingsView()->findChild<QSplitter*>(SettingsView::kSidebarSplitName) != nullptr,
         "The window must contain its sidebar split view");
  // At the minimum size, with Home's margin as the one the hidden sidebar's page keeps.
  PageProbe probe;
  probe.checkLayout(*controller, {"Home", "Try it", "Home", {}});
  // This reference is used through all the steps below, so hiding and showing must keep the same
  // list widget alive.
  const QListWidget& sidebar = *window->settingsView()->sidebar();
  checkShape(*window, sidebar);
  checkToggleHidesAndShows(controller, *window, sidebar);
  checkViewMenu(controller, sidebar);
  run.pass(
      "sidebar — full height, toggle inside its top band, and hide/show from the toggle and the View menu");
  // Closed last, because the checks above still use the window and the list inside it.
  window->performClose();
}

}  // namespace quedra::selftest
