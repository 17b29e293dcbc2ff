// The check groups need what `quedra --self-test` has: a Qt application on the X server,
// the "--self-test" switch, settings on a scratch file, and the application's delegate
// with the main menu it installs before launching finishes.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "Quedra/app/AppDelegate.hpp"
#include "Quedra/system/ProcessArguments.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/selftest/TestShell.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace {
quedra::AppDelegate* delegate = nullptr;
}  // namespace

quedra::selftest::ApplicationShell& quedra::selftest::testShell() { return *delegate; }

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  quedra::overrideProcessArguments(std::vector<std::string>{"quedra", "--self-test"});
  testing_support::TemporaryDirectory settings;
  platform::UserDefaults::openStandardAt(settings.path() / "defaults.json");
  quedra::AppDelegate appDelegate;
  appDelegate.applicationWillFinishLaunching();
  delegate = &appDelegate;
  return RUN_ALL_TESTS();
}
