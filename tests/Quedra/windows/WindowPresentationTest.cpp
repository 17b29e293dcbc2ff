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

}  // namespace
}  // namespace quedra
