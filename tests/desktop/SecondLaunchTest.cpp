// Starting the application while it runs, in a desktop session without a tray: the
// running copy shows its window, which is the way back to it once it was closed.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "platform/desktop/FrontmostWindow.hpp"
#include "tests/Quedra/support/ChildProcess.hpp"
#include "tests/desktop/DesktopSession.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using namespace std::chrono_literals;
using desktop_testing::spinUntil;

TEST(SecondLaunchTest, StartingQuedraAgainShowsTheRunningCopysWindow) {
  desktop_testing::ensureApplication();
  testing_support::TemporaryDirectory home;
  // A model chosen before: the application starts to the tray alone, with no window.
  testing_support::writeFile(home / "config" / "Quedra" / "defaults.json",
                             R"({"model":{"string":"parakeet-tdt-0.6b-v3"}})");
  // The private session this suite runs in, which the copies are handed explicitly.
  std::map<std::string, std::string> session{{"QT_QPA_PLATFORM", "xcb"}};
  for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"})
    if (const char* value = std::getenv(name)) session[name] = value;
  auto first = testing::startQuedra(home.path(), {}, session);
  const auto socket = home / "data" / "Quedra" / "instance.socket";
  ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(socket) || !first->isRunning(); }))
      << first->standardError();
  ASSERT_TRUE(first->isRunning()) << first->standardError();
  const auto front = platform::desktop::frontmostWindow();
  EXPECT_FALSE(front && front->pid == first->pid()) << "no window at a later launch";

  auto second = testing::startQuedra(home.path(), {}, session);
  ASSERT_TRUE(spinUntil([&] { return !second->isRunning(); }));
  EXPECT_EQ(second->wait(0ms), 0);
  EXPECT_EQ(second->standardError(),
            "Quedra is already running for this user. Its window is shown; this copy is exiting.\n");
  EXPECT_TRUE(spinUntil([&] {
    const auto shown = platform::desktop::frontmostWindow();
    return shown && shown->pid == first->pid();
  })) << "the running copy's window did not come up";

  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(60s), 0) << first->standardError();
}

}  // namespace
}  // namespace quedra
