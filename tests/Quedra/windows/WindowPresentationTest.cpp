// Where windows go: the parking place beside every display, the overlay under the pointer
// and the main window's minimum size.
#include <gtest/gtest.h>

#include "Quedra/windows/WindowPresentation.hpp"

namespace quedra {
namespace {

namespace layout = window_layout;

TEST(WindowLayoutTest, HiddenOriginLiesRightOfEveryDisplay) {
  EXPECT_EQ(layout::hiddenOrigin({}), std::nullopt);
  EXPECT_EQ(layout::hiddenOrigin({{0, 0, 1920, 1080}}), (Point{2120, 0}));
  EXPECT_EQ(layout::hiddenOrigin({{0, 0, 1920, 1080}, {-1280, -200, 1280, 1024}}), (Point{2120, -200}));
  const Point parked = *layout::hiddenOrigin({{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}});
  EXPECT_TRUE(layout::isOutsideEveryDisplay({parked.x, parked.y, 640, 790},
                                            {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}}));
  EXPECT_FALSE(layout::isOutsideEveryDisplay({1900, 10, 640, 790}, {{0, 0, 1920, 1080}}));
}

TEST(WindowLayoutTest, OverlayGoesOnTheScreenUnderThePointer) {
  const std::vector<Screen> screens{{{0, 0, 1920, 1080}, {0, 30, 1920, 1000}},
                                    {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}}};
  EXPECT_EQ(layout::overlayScreen(screens, Point{2000, 500})->frame.x, 1920);
  EXPECT_EQ(layout::overlayScreen(screens, Point{-50, -50})->frame.x, 0)
      << "no screen under the pointer: main";
  EXPECT_EQ(layout::overlayScreen(screens, std::nullopt)->frame.x, 0);
  EXPECT_EQ(layout::overlayScreen({}, Point{0, 0}), std::nullopt);
  // Centred, its bottom edge 38 points above the visible frame's bottom edge.
  EXPECT_EQ(layout::overlayOrigin({0, 30, 1920, 1000}, 92), (Point{960 - 165, 1030 - 38 - 92}));
}

TEST(WindowLayoutTest, MainWindowNeverShrinksBelowItsMinimum) {
  EXPECT_EQ(layout::raisedMinimumContentSize({100, 900}), (Size{640, 900}));
  EXPECT_EQ(layout::raisedMinimumContentSize({700, 100}), (Size{700, 520}));
  // An undersized frame grows to the minimum, its top-left corner kept.
  EXPECT_EQ(layout::frameHoldingMinimum({50, 60, 300, 200}, {640, 548}), (Rect{50, 60, 640, 548}));
  EXPECT_EQ(layout::frameHoldingMinimum({50, 60, 900, 700}, {640, 548}), (Rect{50, 60, 900, 700}));
}

// First placement and saved frames alike: the frame fits the screen's available area, its
// title bar on screen. Frames are the outer top-left corner and the inner size.
TEST(WindowLayoutTest, MainWindowFitsTheAvailableArea) {
  const Rect bottomPanel{0, 0, 1280, 770};  // 1280 x 800 with a 30-point panel at the bottom
  const Rect topPanel{0, 30, 1280, 770};
  const Size minimum{640, 548};
  const layout::FrameMargins titleBar{1, 22, 1, 1};
  const struct {
    const char* what;
    Rect frame, area;
    layout::FrameMargins decoration;
    Rect fitted;
  } cases[] = {
      {"centred too tall, as a first start asked", {320, -20, 640, 809}, bottomPanel, {}, {320, 0, 640, 770}},
      {"the same with its title bar known", {320, -20, 640, 809}, bottomPanel, titleBar, {320, 0, 640, 747}},
      {"too tall under a top panel", {320, -20, 640, 809}, topPanel, {}, {320, 30, 640, 770}},
      {"a frame that fits stays", {100, 50, 700, 600}, bottomPanel, titleBar, {100, 50, 700, 600}},
      {"beyond the bottom moves up", {100, 400, 700, 600}, bottomPanel, titleBar, {100, 147, 700, 600}},
      {"beyond the right edge moves left", {1000, 50, 700, 600}, bottomPanel, {}, {580, 50, 700, 600}},
      {"saved on a larger screen", {1500, 900, 1800, 1000}, bottomPanel, {}, {0, 0, 1280, 770}},
      {"on a second screen, kept there",
       {1400, 100, 700, 600},
       {1280, 0, 1920, 1080},
       {},
       {1400, 100, 700, 600}},
      {"a screen smaller than the minimum", {0, 0, 640, 809}, {0, 0, 600, 480}, {}, {0, 0, 600, 480}},
      {"an undersized frame keeps the minimum", {10, 10, 300, 200}, bottomPanel, {}, {10, 10, 640, 548}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(layout::frameFittingArea(c.frame, c.area, minimum, c.decoration), c.fitted) << c.what;
}

}  // namespace
}  // namespace quedra
