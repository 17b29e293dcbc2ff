// Creating, placing, showing and hiding the main window and the overlay.
#include <gtest/gtest.h>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/windows/WindowPresentation.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"
#include "tests/support/LogCapture.hpp"

namespace quedra {
namespace {

using testing::ControllerFixture;

class WindowsTest : public ControllerFixture {};

TEST_F(WindowsTest, ActivatingPresentationCreatesTheWindowOnceAndFocusesIt) {
  auto controller = makeController();
  // Showing goes through the object that windows() returns, while the page and the preview text
  // used below are members of the controller itself.
  controller->windows().showSettings();
  controller->windows().showSettings();
  EXPECT_EQ(ui->mainWindowsMade, 1);
  EXPECT_EQ(ui->madeWith, WindowPresentation::activating);
  // Activation and key focus are repeated on each show, but creation is not. An orderFront count
  // of 0 shows that this presentation takes the key-window path instead.
  EXPECT_EQ(ui->activations, 2);
  EXPECT_EQ(ui->window->makeKeyCount, 2);
  EXPECT_EQ(ui->window->orderFrontCount, 0);

  controller->navigation.page.set(WindowPage::models);
  // Closing must not lose the window object: showSettingsPage brings the same one back, and the
  // count of made windows stays at 1.
  ui->window->performClose();
  controller->windows().showSettingsPage();
  EXPECT_EQ(controller->navigation.page(), WindowPage::settings);
  EXPECT_TRUE(ui->window->visible);
  EXPECT_EQ(ui->mainWindowsMade, 1);
}

TEST_F(WindowsTest, OrderingOnlyParksWindowsBesideAllDisplaysWithoutActivating) {
  ui->displays = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1050}},
                  {{1920, 100, 1280, 1024}, {1920, 100, 1280, 1024}}};
  auto controller = makeController();
  // The services are changed before the first show because madeWith records the presentation given
  // when the window is created.
  controller->services().presentation = WindowPresentation::orderingOnly;
  controller->windows().showSettings();
  EXPECT_EQ(ui->madeWith, WindowPresentation::orderingOnly);
  EXPECT_EQ(ui->activations, 0);
  EXPECT_EQ(ui->window->orderFrontCount, 1);
  // 3400 is the right end of the second display, 1920 + 1280, plus a gap of 200. The top is that
  // of the higher display, 0.
  EXPECT_EQ(ui->window->frame().origin(), (Point{3400, 0}));

  controller->windows().showOverlay();
  // The overlay is told to stay off the displays, and it counts as visible although it is parked
  // where no display shows it.
  EXPECT_TRUE(ui->overlayKeepsOffDisplay);
  EXPECT_EQ(ui->overlay->frame().origin(), (Point{3400, 0}));
  EXPECT_TRUE(ui->overlay->visible);

  // Without any display the windows keep their positions.
  ui->displays.clear();
  // The marker value 5 would be overwritten by any placement, so finding it again proves that the
  // window was not moved.
  ui->window->rect.x = 5;
  controller->windows().showSettings();
  EXPECT_EQ(ui->window->frame().x, 5);
}

TEST_F(WindowsTest, OverlayIsPlacedUnderThePointerAndHiddenTwoAndAHalfSecondsAfterTheEnd) {
  ui->displays = {{{0, 0, 1920, 1080}, {0, 30, 1920, 1000}}, {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1000}}};
  ui->pointer = Point{2500, 300};
  auto controller = makeController();
  controller->windows().showOverlay();
  // This gives (2395, 870): centred on the screen that holds the pointer, with the bottom edge 38
  // points above the visible frame's end at 1000.
  EXPECT_EQ(ui->overlay->frame().origin(), (Point{1920 + 640 - 165, 1000 - 38 - 92}));
  EXPECT_EQ(ui->activations, 0) << "the overlay never activates the application";

  controller->windows().hideOverlaySoon();
  loop->advance(2.4);
  EXPECT_TRUE(ui->overlay->visible);
  loop->advance(0.1);
  EXPECT_FALSE(ui->overlay->visible);

  // A new dictation within the 2.5 s keeps the overlay up; a second hide restarts the wait.
  controller->windows().showOverlay();
  controller->windows().hideOverlaySoon();
  loop->advance(2.0);
  // Showing again must cancel the hide already waiting. Without that, the overlay would vanish 0.5
  // s into the next step.
  controller->windows().showOverlay();
  loop->advance(1.0);
  EXPECT_TRUE(ui->overlay->visible);
  controller->windows().hideOverlaySoon();
  loop->advance(2.0);
  // A second request starts a full 2.5 s of its own. If the first were left running, it would hide
  // the overlay halfway through the following 2 s.
  controller->windows().hideOverlaySoon();
  loop->advance(2.0);
  EXPECT_TRUE(ui->overlay->visible);
  loop->advance(0.5);
  EXPECT_FALSE(ui->overlay->visible);
  EXPECT_EQ(ui->overlaysMade, 1);
}

TEST_F(WindowsTest, OverlayGrowsAndShrinksAtItsTopEdge) {
  auto controller = makeController();
  controller->windows().showOverlay();
  const Rect start = ui->overlay->frame();
  ui->overlay->fitting = 140;
  controller->previewText.set("a longer live preview");
  loop->runPending();
  // maxY is the bottom edge, so only y and the height change as the text grows.
  EXPECT_EQ(ui->overlay->frame(), (Rect{start.x, start.maxY() - 140, start.width, 140}));
  ui->overlay->fitting = 92;
  controller->previewText.set("");
  loop->runPending();
  // Returning to a height of 92 must restore the exact starting frame, which shows that resizing
  // does not let the overlay drift.
  EXPECT_EQ(ui->overlay->frame(), start);
}

TEST_F(WindowsTest, ToggleSidebarNeedsTheWindowAndItsSplitView) {
  testing_support::LogCapture log;
  auto controller = makeController();
  controller->windows().toggleSidebar();  // no window: nothing at all
  EXPECT_TRUE(log.messages("window").empty());
  controller->windows().showSettings();
  controller->windows().toggleSidebar();
  EXPECT_EQ(ui->window->sidebarToggles, 1);
  // The window still exists here but has no split view to toggle, and that is the one case that
  // logs.
  ui->window->hasSidebar = false;
  controller->windows().toggleSidebar();
  EXPECT_EQ(log.messages("window"),
            std::vector<std::string>{"Toggle Sidebar found no split view controller in the Quedra window"});
}

}  // namespace
}  // namespace quedra
