// Creating, placing, showing and hiding the main window and the overlay.
#include "Quedra/windows/WindowPresentation.hpp"

#include <gtest/gtest.h>

#include "Quedra/controller/Controller.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"
#include "tests/support/LogCapture.hpp"

namespace quedra {
namespace {

namespace layout = window_layout;
using testing::ControllerFixture;

TEST(WindowLayoutTest, HiddenOriginLiesRightOfEveryDisplay) {
  // With no display there is nothing to lie beside, so callers must handle an empty result.
  EXPECT_EQ(layout::hiddenOrigin({}), std::nullopt);
  // x is the rightmost display edge plus 200, here 1920 + 200. y is the smallest display top,
  // which is why the second display at -200 in the next check moves y but not x: its own right
  // edge is only at 0.
  EXPECT_EQ(layout::hiddenOrigin({{0, 0, 1920, 1080}}), (Point{2120, 0}));
  EXPECT_EQ(layout::hiddenOrigin({{0, 0, 1920, 1080}, {-1280, -200, 1280, 1024}}), (Point{2120, -200}));
  // The right edge is now 1920 + 2560 = 4480, so the parked window starts at 4680 and touches
  // neither display.
  const Point parked = *layout::hiddenOrigin({{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}});
  EXPECT_TRUE(layout::isOutsideEveryDisplay({parked.x, parked.y, 640, 790}, {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}}));
  // A window starting at x 1900 still covers the last 20 points of a display 1920 wide, and a
  // partial overlap counts as being on the display.
  EXPECT_FALSE(layout::isOutsideEveryDisplay({1900, 10, 640, 790}, {{0, 0, 1920, 1080}}));
}

TEST(WindowLayoutTest, OverlayGoesOnTheScreenUnderThePointer) {
  // Each Screen holds its full frame first, then the visible frame. The pointer is matched to a
  // screen, and the overlay is later placed within the visible frame.
  const std::vector<Screen> screens{{{0, 0, 1920, 1080}, {0, 30, 1920, 1000}},
                                    {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}}};
  EXPECT_EQ(layout::overlayScreen(screens, Point{2000, 500})->frame.x, 1920);
  EXPECT_EQ(layout::overlayScreen(screens, Point{-50, -50})->frame.x, 0) << "no screen under the pointer: main";
  EXPECT_EQ(layout::overlayScreen(screens, std::nullopt)->frame.x, 0);
  EXPECT_EQ(layout::overlayScreen({}, Point{0, 0}), std::nullopt);
  // Centred, its bottom edge 38 points above the visible frame's bottom edge.
  EXPECT_EQ(layout::overlayOrigin({0, 30, 1920, 1000}, 92), (Point{960 - 165, 1030 - 38 - 92}));
}

TEST(WindowLayoutTest, MainWindowNeverShrinksBelowItsMinimum) {
  // Width and height are raised separately: 100 becomes 640 while 900 stays, and 700 stays while
  // 100 becomes 520.
  EXPECT_EQ(layout::raisedMinimumContentSize({100, 900}), (Size{640, 900}));
  EXPECT_EQ(layout::raisedMinimumContentSize({700, 100}), (Size{700, 520}));
  // An undersized frame grows to the minimum, its top-left corner kept.
  EXPECT_EQ(layout::frameHoldingMinimum({50, 60, 300, 200}, {640, 548}), (Rect{50, 60, 640, 548}));
  // A frame already larger than the minimum in both directions comes back unchanged.
  EXPECT_EQ(layout::frameHoldingMinimum({50, 60, 900, 700}, {640, 548}), (Rect{50, 60, 900, 700}));
}

class WindowsTest : public ControllerFixture {};

TEST_F(WindowsTest, ActivatingPresentationCreatesTheWindowOnceAndFocusesIt) {
  auto controller = makeController();
  controller->showSettings();
  controller->showSettings();
  EXPECT_EQ(ui->mainWindowsMade, 1);
  EXPECT_EQ(ui->madeWith, WindowPresentation::activating);
  // The second call reuses the window but still activates the application and makes the window key
  // again, so both counts reach 2 while only one window is made.
  EXPECT_EQ(ui->activations, 2);
  EXPECT_EQ(ui->window->makeKeyCount, 2);
  EXPECT_EQ(ui->window->orderFrontCount, 0);

  // Leaving the settings page and closing the window sets up the next call, which must switch the
  // page back and show the same window again, not build a new one.
  controller->navigation.page.set(WindowPage::models);
  ui->window->performClose();
  controller->showSettingsPage();
  EXPECT_EQ(controller->navigation.page(), WindowPage::settings);
  EXPECT_TRUE(ui->window->visible);
  EXPECT_EQ(ui->mainWindowsMade, 1);
}

TEST_F(WindowsTest, OrderingOnlyParksWindowsBesideAllDisplaysWithoutActivating) {
  ui->displays = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1050}}, {{1920, 100, 1280, 1024}, {1920, 100, 1280, 1024}}};
  auto controller = makeController();
  // The presentation must be set before the first show, because the window is created with it.
  controller->presentation = WindowPresentation::orderingOnly;
  controller->showSettings();
  EXPECT_EQ(ui->madeWith, WindowPresentation::orderingOnly);
  EXPECT_EQ(ui->activations, 0);
  EXPECT_EQ(ui->window->orderFrontCount, 1);
  // The displays end at 1920 + 1280 = 3200, so windows are parked at x 3400. y is the smaller of
  // the two tops, 0 and 100.
  EXPECT_EQ(ui->window->frame().origin(), (Point{3400, 0}));

  controller->showOverlay();
  EXPECT_TRUE(ui->overlayKeepsOffDisplay);
  EXPECT_EQ(ui->overlay->frame().origin(), (Point{3400, 0}));
  EXPECT_TRUE(ui->overlay->visible);

  // Without any display the windows keep their positions.
  ui->displays.clear();
  // Moving the window by hand makes a new placement visible: with no displays there is no hidden
  // origin, so x must still be 5 after the call.
  ui->window->rect.x = 5;
  controller->showSettings();
  EXPECT_EQ(ui->window->frame().x, 5);
}

TEST_F(WindowsTest, OverlayIsPlacedUnderThePointerAndHiddenTwoAndAHalfSecondsAfterTheEnd) {
  ui->displays = {{{0, 0, 1920, 1080}, {0, 30, 1920, 1000}}, {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1000}}};
  ui->pointer = Point{2500, 300};
  auto controller = makeController();
  controller->showOverlay();
  // The pointer is on the second screen. Its centre is 1920 + 640, less half of the overlay's
  // width of 330. The bottom is taken from the visible frame, which ends at 1000, not from the
  // full frame, which ends at 1024.
  EXPECT_EQ(ui->overlay->frame().origin(), (Point{1920 + 640 - 165, 1000 - 38 - 92}));
  EXPECT_EQ(ui->activations, 0) << "the overlay never activates the application";

  controller->hideOverlaySoon();
  // 2.4 s is just short of the delay, and the further 0.1 s completes the 2.5 s, so the two checks
  // pin the delay from both sides.
  loop->advance(2.4);
  EXPECT_TRUE(ui->overlay->visible);
  loop->advance(0.1);
  EXPECT_FALSE(ui->overlay->visible);

  // A new dictation within the 2.5 s keeps the overlay up; a second hide restarts the wait.
  controller->showOverlay();
  controller->hideOverlaySoon();
  loop->advance(2.0);
  controller->showOverlay();
  // Three seconds have now passed since the hide was requested. The overlay is still up only
  // because showing it again cancelled that pending hide.
  loop->advance(1.0);
  EXPECT_TRUE(ui->overlay->visible);
  controller->hideOverlaySoon();
  loop->advance(2.0);
  controller->hideOverlaySoon();
  // Four seconds after the first request but two after the second, the overlay must still be
  // visible: the later request replaces the earlier one. The next 0.5 s ends the second wait.
  loop->advance(2.0);
  EXPECT_TRUE(ui->overlay->visible);
  loop->advance(0.5);
  EXPECT_FALSE(ui->overlay->visible);
  // Hiding keeps the overlay object, so all the shows in this test share one.
  EXPECT_EQ(ui->overlaysMade, 1);
}

TEST_F(WindowsTest, OverlayGrowsAndShrinksAtItsTopEdge) {
  auto controller = makeController();
  controller->showOverlay();
  const Rect start = ui->overlay->frame();
  // fitting is the height the overlay's content asks for. The window follows it when the preview
  // text changes.
  ui->overlay->fitting = 140;
  controller->previewText.set("a longer live preview");
  // The frame is compared only after the loop has run its pending work.
  loop->runPending();
  // The bottom edge stays where it was: growing from 92 to 140 moves the top up by 48, since y is
  // measured downwards.
  EXPECT_EQ(ui->overlay->frame(), (Rect{start.x, start.maxY() - 140, start.width, 140}));
  ui->overlay->fitting = 92;
  controller->previewText.set("");
  loop->runPending();
  EXPECT_EQ(ui->overlay->frame(), start);
}

TEST_F(WindowsTest, ToggleSidebarNeedsTheWindowAndItsSplitView) {
  testing_support::LogCapture log;
  auto controller = makeController();
  controller->toggleSidebar();  // no window: nothing at all
  EXPECT_TRUE(log.messages("window").empty());
  controller->showSettings();
  controller->toggleSidebar();
  EXPECT_EQ(ui->window->sidebarToggles, 1);
  ui->window->hasSidebar = false;
  controller->toggleSidebar();
  // The whole list is compared, so this also shows that the successful toggle before it logged
  // nothing.
  EXPECT_EQ(log.messages("window"),
            std::vector<std::string>{"Toggle Sidebar found no split view controller in the Quedra window"});
}

}  // namespace
}  // namespace quedra
