// The overlay on a real X server: a floating status, never an entry of the taskbar or the
// window switcher.
#include <gtest/gtest.h>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/ui/PresentedPanel.hpp"
#include "platform/desktop/WindowHints.hpp"
#include "tests/desktop/DesktopSession.hpp"

namespace quedra {
namespace {

TEST(OverlayWindowTest, TheOverlayStaysOutOfTheTaskbarAndTheWindowSwitcher) {
  static testing_support::TemporaryDirectory home;
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  desktop_testing::ensureApplication();
  Controller controller(std::make_shared<InMemoryHistoryStorage>(), std::make_shared<InMemoryStatsStorage>(),
                        nullptr);
  PresentedPanel panel(controller, false);
  panel.orderFrontRegardless();
  const auto window = static_cast<std::uint32_t>(panel.winId());
  EXPECT_TRUE(desktop_testing::spinUntil([&] { return panel.isVisible(); }));
  EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(platform::desktop::skipsTaskbarAndPager(window));
  panel.orderOut();
  panel.orderFrontRegardless();
  EXPECT_TRUE(platform::desktop::skipsTaskbarAndPager(window)) << "shown again";
}

}  // namespace
}  // namespace quedra
