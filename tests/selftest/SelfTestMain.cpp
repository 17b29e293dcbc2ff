// The check groups need what `quedra --self-test` has: a Qt application on the X server,
// the "--self-test" switch, and settings on a scratch file.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "Quedra/system/ProcessArguments.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/support/TemporaryDirectory.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  quedra::overrideProcessArguments(std::vector<std::string>{"quedra", "--self-test"});
  testing_support::TemporaryDirectory settings;
  platform::UserDefaults::openStandardAt(settings.path() / "defaults.json");
  return RUN_ALL_TESTS();
}
