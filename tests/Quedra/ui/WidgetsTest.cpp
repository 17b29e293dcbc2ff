// The Qt rendering of the windows, menus and status item, off screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWindow>
#include <string>
#include <vector>

#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/menus/AppMenu.hpp"
#include "Quedra/menus/AppMenuTarget.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/ui/MicrophonePicker.hpp"
#include "Quedra/ui/ModelMenu.hpp"
#include "Quedra/ui/PresentedPanel.hpp"
#include "Quedra/ui/PresentedWindow.hpp"
#include "Quedra/ui/QtUserInterface.hpp"
#include "Quedra/ui/SettingsView.hpp"
#include "Quedra/ui/TrayStatusItem.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"
#include "tests/Quedra/support/QtTestApplication.hpp"

namespace quedra {
namespace {

namespace layout = window_layout;

// The tests build their windows and panels as locals over the controller held here, so those are
// destroyed before it.
class WidgetsTest : public testing::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    testing::ensureQtApplication();
    controller = makeController();
  }
  // The callback counts closes in this fixture, so a window must not outlive the test. The null is
  // the place of the main menu, which one test below fills by constructing its window directly.
  std::unique_ptr<PresentedWindow> window(WindowPresentation presentation) {
    return std::make_unique<PresentedWindow>(
        *controller, controller->navigation, presentation, [this] { ++closes; }, nullptr,
        performStandardAction);
  }
  std::unique_ptr<Controller> controller;
  int closes = 0;
};

TEST_F(WidgetsTest, MainWindowRestoresAnUndersizedSavedFrameAtTheMinimum) {
  // The first four numbers are x, y, width and height. The position 100, 200 is kept, while 300 by
  // 250 is below the minimum and comes back as 640 by 520.
  platform::UserDefaults::standard().set(layout::kFrameDefaultsKey, "100 200 300 250 0 0 800 800 ");
  auto main = window(WindowPresentation::activating);
  EXPECT_EQ(main->pos(), QPoint(100, 200)) << "the top edge stays where it was saved";
  EXPECT_EQ(main->size(), QSize(640, 520));
  // A request for a smaller minimum must not lower the window's own floor of 640 by 520, which the
  // resize after it then runs into.
  main->setContentMinimumSize({100, 100});
  EXPECT_EQ(main->contentMinimumSize(), (Size{640, 520}));
  main->resize(200, 200);
  EXPECT_GE(main->width(), 640);
  EXPECT_GE(main->height(), 520);
}

TEST_F(WidgetsTest, MainWindowRestoresANamedFrameOnlyWhenOneIsSaved) {
  auto main = window(WindowPresentation::orderingOnly);
  main->move(10, 20);
  // With nothing saved under the name, restoring returns false and must leave both position and
  // size untouched.
  EXPECT_FALSE(main->restoreFrame("NSWindow Frame NothingSavedHere"));
  EXPECT_EQ(main->pos(), QPoint(10, 20));
  EXPECT_EQ(main->size(), QSize(640, 790));
  // The saved x of 3000 is taken as it stands, while the size of 100 by 100 is raised.
  platform::UserDefaults::standard().set("NSWindow Frame Named", "3000 40 100 100 0 0 1280 800");
  EXPECT_TRUE(main->restoreFrame("NSWindow Frame Named"));
  EXPECT_EQ(main->pos(), QPoint(3000, 40));
  EXPECT_EQ(main->size(), QSize(640, 520)) << "raised to the minimum";
}

// Memory sampling asks whether the window can be seen: parked beside every display, as
// the self-test parks it, it cannot.
TEST_F(WidgetsTest, WindowBesideEveryDisplayReadsAsOccluded) {
  auto main = window(WindowPresentation::orderingOnly);
  main->move(0, 0);
  main->orderFrontRegardless();
  // The window system reports exposure through events, so the test waits for it. The limit of 1000
  // turns of at most 10 milliseconds each keeps a window that is never exposed from hanging the
  // run.
  for (int turn = 0; turn < 1000 && !main->windowHandle()->isExposed(); ++turn)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(main->windowHandle()->isExposed());
  EXPECT_FALSE(main->isOccluded());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Two hundred pixels past the right edge of the primary screen leaves no part of the window on
  // it.
  main->move(screen.right() + 200, screen.top());
  QCoreApplication::processEvents();
  EXPECT_TRUE(main->isOccluded()) << "at " << main->x();
}

// The pages are views of the controller's stores: the window must go before them.
TEST_F(WidgetsTest, ControllerGoesCleanlyWithItsWindowOnEachPage) {
  for (const WindowPage page : kSidebarPages) {
    auto owner = makeController();
    // Installed before showSettings, so that the controller creates a real PresentedWindow, which
    // the cast below expects.
    owner->services().userInterface = std::make_shared<QtUserInterface>(nullptr, performStandardAction);
    owner->windows().showSettings();
    auto* main = dynamic_cast<PresentedWindow*>(owner->windows().settingsWindow());
    ASSERT_NE(main, nullptr);
    // A QPointer turns null when its widget is destroyed, so it can be read after the controller
    // is gone. The plain window pointer cannot, and is not used after the reset.
    const QPointer<QWidget> home = main->settingsView()->pageView();
    // The switch comes after the first page was taken, so the check also covers a page that is no
    // longer the one shown.
    owner->navigation.page.set(page);
    owner.reset();
    EXPECT_TRUE(home.isNull()) << "a page left behind would outlive the stores it shows";
  }
}

TEST_F(WidgetsTest, MainWindowWithoutSavedFrameOpensAtItsSizeAndSavesWhenClosed) {
  auto main = window(WindowPresentation::activating);
  EXPECT_EQ(main->size(), QSize(640, 790));
  main->makeKeyAndOrderFront();
  // Moved after it is shown, so that the saved frame has to come from closing and not from the
  // opening position.
  main->move(30, 40);
  main->performClose();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(main->isVisible());
  const auto saved = platform::UserDefaults::standard().string(layout::kFrameDefaultsKey);
  ASSERT_TRUE(saved);
  EXPECT_EQ(PresentedWindow::parseSavedFrame(*saved), (Rect{30, 40, 640, 790}));
}

TEST_F(WidgetsTest, OrderingOnlyWindowLeavesTheSavedFrameAlone) {
  // Serves as a marker: the window must neither take its size from this value, opening at 640 by
  // 790 and not 700 by 600, nor write over it on closing.
  platform::UserDefaults::standard().set(layout::kFrameDefaultsKey, "1 2 700 600 ");
  auto main = window(WindowPresentation::orderingOnly);
  EXPECT_TRUE(main->keepsFrameOffDisplay);
  EXPECT_EQ(main->size(), QSize(640, 790));
  main->orderFrontRegardless();
  main->setFrameOrigin({5000, 0});
  main->performClose();
  EXPECT_EQ(platform::UserDefaults::standard().string(layout::kFrameDefaultsKey), "1 2 700 600 ");
}

TEST_F(WidgetsTest, SidebarAndPageFollowTheNavigation) {
  auto main = window(WindowPresentation::activating);
  SettingsView& view = *main->settingsView();
  EXPECT_EQ(view.pageTitleShown(), "Home");
  // No events are processed before the next check, so the page has to change within this call.
  controller->navigation.page.set(WindowPage::vocabulary);
  EXPECT_EQ(view.pageTitleShown(), "Vocabulary");
  auto* split = main->findChild<QSplitter*>(SettingsView::kSidebarSplitName);
  ASSERT_NE(split, nullptr);
  // The result tells that a sidebar was found and switched, not whether it is now showing, so
  // hiding and showing both return true.
  EXPECT_TRUE(main->toggleSidebar());
  // isHidden reads the widget's own state. The window is never shown in this test, so isVisible
  // would be false in both positions and prove nothing.
  EXPECT_TRUE(split->widget(0)->isHidden());
  EXPECT_TRUE(main->toggleSidebar());
  EXPECT_FALSE(split->widget(0)->isHidden());
  // A widget that holds no sidebar gives false.
  QWidget plain;
  EXPECT_FALSE(SettingsView::toggleSidebar(&plain));
}

// The desktop may switch between light and dark while the window is open.
TEST_F(WidgetsTest, MainWindowFollowsTheDesktopPaletteWhileShown) {
  // The palette belongs to the whole application, so the original is kept to be put back at the
  // end, both for the check and for the tests that follow.
  const QPalette light = QApplication::palette();
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::WindowText, Qt::white);
  auto main = window(WindowPresentation::orderingOnly);
  main->orderFrontRegardless();
  SettingsView& view = *main->settingsView();
  ASSERT_FALSE(view.darkAppearance());
  const QWidget* page = view.pageView();
  QApplication::setPalette(dark);
  // The palette change reaches the widgets through events, which must be delivered before the
  // appearance is read.
  testing::processQtEvents();
  EXPECT_TRUE(view.darkAppearance());
  EXPECT_EQ(view.pageView(), page) << "the page, and an edit open on it, stays";
  QApplication::setPalette(light);
  testing::processQtEvents();
  EXPECT_FALSE(view.darkAppearance());
}

// A page built while a long-named microphone is chosen must fit a narrow window too: the
// picker's list may not hold the row wider than the page.
TEST_F(WidgetsTest, MicrophonePickerWithALongChoiceFitsANarrowRow) {
  const InputDevice longName{
      "long", "A USB audio interface with a deliberately long device name, input channels 1 and 2"};
  // Chosen before the picker is built, because the width it asks for at construction is what this
  // test is about.
  controller->microphones().preference().set(MicrophoneChoice::device(longName));
  QWidget row;
  auto* layout = new QVBoxLayout(&row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* picker = new MicrophonePicker(*controller, controller->microphones().preference());
  layout->addWidget(picker);
  row.resize(360, 200);
  row.show();
  testing::processQtEvents();
  EXPECT_TRUE(picker->isNarrow());
  EXPECT_LE(picker->width(), 360);
  EXPECT_LE(picker->picker()->width(), 360);
  // The device is only in the preference and not among the connected ones, so the label adds the
  // suffix. It still holds the full name although the row is narrow.
  EXPECT_EQ(picker->chosenTitle()->text().toStdString(), longName.name + " (not connected)");
}

TEST_F(WidgetsTest, MainMenuBecomesTheWindowsMenuBarWithDesktopKeys) {
  // Counts the calls so that triggering a menu item can be traced to its target. It is declared
  // before the window and therefore outlives the menu that calls it.
  struct Target final : AppMenuTarget {
    int settings = 0;
    void showSettingsPage() override { ++settings; }
    void toggleSidebar() override {}
  } target;
  const auto built = AppMenu::make(target);
  // An empty close callback is passed, as this test never closes the window.
  PresentedWindow main(*controller, controller->navigation, WindowPresentation::orderingOnly, {},
                       built.mainMenu, performStandardAction);
  const auto menus = main.menuBar()->actions();
  ASSERT_EQ(menus.size(), 4);
  EXPECT_EQ(menus[0]->text(), "Quedra");
  QAction* settings = nullptr;
  for (QAction* action : menus[0]->menu()->actions())
    if (action->text() == QString::fromUtf8("Settings\u2026")) settings = action;
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->shortcut(), QKeySequence("Ctrl+,"));
  settings->trigger();
  EXPECT_EQ(target.settings, 1);
  const auto viewItems = menus[2]->menu()->actions();
  // The position matters here: the third menu must have the sidebar shortcut on its first item.
  EXPECT_EQ(viewItems[0]->shortcut(), QKeySequence("Ctrl+Meta+S"));
}

TEST_F(WidgetsTest, ModelMenuRendersTheModelAndRefreshesItBeforeOpening) {
  auto model = std::make_shared<Menu>("Status");
  auto item = std::make_shared<MenuItem>();
  // Qt takes a single ampersand in a menu text as the mark of an access key, so the rendered text
  // must double it to show one.
  item->title = "Paste & Go";
  int performed = 0;
  item->handler = [&](MenuItem&) { ++performed; };
  model->add(item);
  auto hidden = std::make_shared<MenuItem>();
  hidden->title = "Hidden";
  hidden->hidden = true;
  model->add(hidden);
  // Changes the item only when the menu is about to open. Until then it stays enabled, which is
  // why the trigger below still reaches the handler.
  model->needsUpdate = [&](Menu&) {
    item->enabled = false;
    item->checked = true;
  };
  ModelMenu menu(model, {});
  // The hidden item gets an action too, only an invisible one, so the actions keep the same
  // positions as the items in the model.
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0]->text(), "Paste && Go");
  EXPECT_FALSE(menu.actions()[1]->isVisible());
  menu.actions()[0]->trigger();
  EXPECT_EQ(performed, 1);
  // Sent by hand, which runs the update as opening would, without a popup that would need closing.
  Q_EMIT menu.aboutToShow();
  EXPECT_FALSE(menu.actions()[0]->isEnabled());
  EXPECT_TRUE(menu.actions()[0]->isChecked());
}

TEST_F(WidgetsTest, StatusItemKeepsItsStateWithoutATray) {
  // Image, title and menu are set with no tray present, and must be remembered so that an icon
  // shown later can use them.
  TrayStatusItem item;
  EXPECT_FALSE(item.isShownInTray()) << "the off-screen desktop has no tray";
  EXPECT_TRUE(item.showsOnceATrayStarts()) << "a panel started later takes the icon";
  item.setImage(StatusImage::listening);
  item.setTitle(" \u2026");
  item.setMenu(std::make_shared<Menu>());
  EXPECT_EQ(item.image(), StatusImage::listening);
  EXPECT_EQ(item.title(), " \u2026");
}

TEST_F(WidgetsTest, OverlayShowsStatusAndGrowsWithThePreview) {
  PresentedPanel panel(*controller, false);
  EXPECT_EQ(panel.frame().width, 330);
  EXPECT_EQ(panel.fittingHeight(), 92);
  controller->status.set("Listening");
  EXPECT_EQ(panel.statusShown(), "Listening");
  std::string words;
  // Eighty times seven characters make 560, far more than one line of a panel 330 wide can hold,
  // so the preview has to wrap and the height must pass 92.
  for (int i = 0; i < 80; ++i) words += "spoken ";
  controller->previewText.set(words);
  panel.show();
  testing::processQtEvents();
  EXPECT_GT(panel.fittingHeight(), 92);
  EXPECT_FALSE(panel.previewShown().isEmpty());
  // Showing the panel must not activate it, and it must not accept focus, or keys would stop going
  // to the window the user is working in.
  EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
}

TEST_F(WidgetsTest, StandardActionsReachTheFocusedField) {
  QLineEdit field;
  field.setText("dictated");
  field.show();
  field.activateWindow();
  field.setFocus();
  testing::processQtEvents();
  // Focus cannot be had on each platform, and without it the actions would have no field to reach,
  // so the test is skipped and not failed.
  if (QApplication::focusWidget() != &field) GTEST_SKIP() << "this platform gives no keyboard focus";
  // The order matters: delete removes the selection, so the whole text goes only because it was
  // selected first, and undo then has one deletion to take back.
  performStandardAction("selectAll:");
  EXPECT_EQ(field.selectedText(), "dictated");
  performStandardAction("delete:");
  EXPECT_EQ(field.text(), "");
  performStandardAction("undo:");
  EXPECT_EQ(field.text(), "dictated");
}

// What Qt logged while the handler of a test below was installed.
std::vector<std::string>& loggedMessages() {
  static std::vector<std::string> messages;
  return messages;
}

TEST_F(WidgetsTest, StandardActionsOnAWidgetWithoutEditingDoNothing) {
  QPushButton button("Not a field");
  button.show();
  button.activateWindow();
  button.setFocus();
  testing::processQtEvents();
  if (QApplication::focusWidget() != &button) GTEST_SKIP() << "this platform gives no keyboard focus";
  // The list lasts as long as the process, so earlier messages must be cleared before the handler
  // goes in.
  loggedMessages().clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        loggedMessages().push_back(message.toStdString());
      });
  // Qt logs a warning when a slot is invoked by name on an object that has none, so a silent log
  // shows that the button was left alone without such an attempt.
  for (const char* action : {"selectAll:", "copy:", "paste:", "undo:"}) performStandardAction(action);
  // Put back before the checks, so that messages from then on go to the usual handler.
  qInstallMessageHandler(previous);
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(loggedMessages().empty()) << loggedMessages().front();
  EXPECT_EQ(button.text(), "Not a field");
}

}  // namespace
}  // namespace quedra
