// The overlay on a real X server: a floating status, never an entry of the taskbar or the
// window switcher.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/ui/OverlayView.hpp"
#include "Quedra/ui/PresentedPanel.hpp"
#include "platform/desktop/WindowHints.hpp"
#include "tests/desktop/DesktopSession.hpp"

namespace quedra {
namespace {

TEST(OverlayWindowTest, TheOverlayStaysOutOfTheTaskbarAndTheWindowSwitcher) {
  // Static, so the folder lasts as long as the process: the variables set below still name it
  // after this test returns.
  static testing_support::TemporaryDirectory home;
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  desktop_testing::ensureApplication();
  Controller controller(std::make_shared<InMemoryHistoryStorage>(), std::make_shared<InMemoryStatsStorage>(),
                        nullptr);
  PresentedPanel panel(controller, false);
  panel.orderFrontRegardless();
  // The hint check takes the native X window id, not the Qt widget.
  const auto window = static_cast<std::uint32_t>(panel.winId());
  EXPECT_TRUE(desktop_testing::spinUntil([&] { return panel.isVisible(); }));
  EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(platform::desktop::skipsTaskbarAndPager(window));
  // Hiding unmaps the X window, and its state hints can be lost with that, so they are checked
  // again after a second showing.
  panel.orderOut();
  panel.orderFrontRegardless();
  EXPECT_TRUE(platform::desktop::skipsTaskbarAndPager(window)) << "shown again";
}

// The session runs no compositor: see-through pixels would show black, so the panel is cut
// to its surfaces and their corners are square.
TEST(OverlayWindowTest, WithoutACompositorTheOverlayIsCutToItsSquareSurfaces) {
  static testing_support::TemporaryDirectory home;
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  desktop_testing::ensureApplication();
  // The cut shape and square corners are expected only without a compositor, so the test is
  // skipped here rather than failed.
  if (platform::desktop::compositorRunning()) GTEST_SKIP() << "a compositor runs in this session";
  Controller controller(std::make_shared<InMemoryHistoryStorage>(), std::make_shared<InMemoryStatsStorage>(),
                        nullptr);
  PresentedPanel panel(controller, false);
  panel.orderFrontRegardless();
  EXPECT_TRUE(desktop_testing::spinUntil([&] { return panel.isVisible(); }));
  EXPECT_FALSE(panel.composited());
  QWidget* card = panel.view()->card();
  // The mask is in the panel's coordinates, hence mapTo. Equality, not containment, shows that
  // nothing outside the card stays visible.
  EXPECT_EQ(panel.mask(), QRegion(QRect(card->mapTo(&panel, QPoint(0, 0)), card->size())))
      << "the bubble is hidden while there are no words";
  const QImage image = card->grab().toImage();
  // Both samples lie three pixels in from a corner: in an image 100 wide, the second has x = 96
  // and the last column is 99. A wide enough rounding would leave these pixels unfilled.
  EXPECT_EQ(image.pixelColor(3, 3), QColor(0x1E, 0x1F, 0x22)) << "a square corner, filled";
  EXPECT_EQ(image.pixelColor(image.width() - 4, image.height() - 4), QColor(0x1E, 0x1F, 0x22));
  panel.orderOut();
}

}  // namespace
}  // namespace quedra
