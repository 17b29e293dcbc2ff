/*
 * Checks the desktop entry that starts a program at login, from the quoting of its Exec value to
 * the file on disk. The quoting runs through a table; the other tests work on an AutostartEntry in
 * a temporary folder, first through install and remove, then over hand-written contents. There one
 * object serves all rows, so isEnabled must look at the file anew on each call.
 */
#include <gtest/gtest.h>

#include "platform/desktop/AutostartEntry.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace platform {
namespace {

using testing_support::readFile;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;

TEST(AutostartEntryTest, ExecValueQuotesReservedCharactersAndDoublesPercent) {
  struct Case {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/usr/bin/quedra", "/usr/bin/quedra"},
      {"/opt/100%/quedra", "/opt/100%%/quedra"},
      {"/opt/My Apps/quedra", "\"/opt/My Apps/quedra\""},
      {"/opt/a$b/quedra", "\"/opt/a\\\\$b/quedra\""},
      {"/opt/a\\b/quedra", "\"/opt/a\\\\\\\\b/quedra\""},
  };
  // A dollar sign is escaped twice: quoting puts one backslash before it, and the string rule of
  // desktop entries doubles that backslash. A backslash in the path becomes four the same way.
  for (const auto& c : cases) EXPECT_EQ(desktopExecValue(c.program), c.exec) << c.program;
}

TEST(AutostartEntryTest, InstallWritesAnEnabledEntryAndRemoveDeletesIt) {
  TemporaryDirectory folder;
  AutostartEntry entry(folder / "config" / "autostart" / "quedra.desktop", "Quedra", "/usr/bin/quedra");
  EXPECT_FALSE(entry.isEnabled());
  // Neither parent folder exists yet, so install has to make them.
  entry.install();
  EXPECT_TRUE(entry.isEnabled());
  EXPECT_EQ(readFile(entry.file()), entry.contents());
  EXPECT_EQ(testing_support::permissionsOf(entry.file()), 0644u);
  EXPECT_EQ(testing_support::permissionsOf(entry.file().parent_path()), 0700u);
  entry.remove();
  entry.remove();  // a missing entry is fine
  EXPECT_FALSE(std::filesystem::exists(entry.file()));
}

TEST(AutostartEntryTest, HiddenDisabledOrForeignEntriesAreNotEnabled) {
  TemporaryDirectory folder;
  AutostartEntry entry(folder / "quedra.desktop", "Quedra", "/usr/bin/quedra");
  const std::string base = "[Desktop Entry]\nType=Application\nExec=/usr/bin/quedra\n";
  struct Case {
    std::string text;
    bool enabled;
  } cases[] = {
      {base, true},
      {base + "Hidden=true\n", false},
      {base + "X-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=/opt/other/quedra\n", false},
      {"[Other Group]\nExec=/usr/bin/quedra\n", false},
  };
  for (const auto& c : cases) {
    writeFile(entry.file(), c.text);
    EXPECT_EQ(entry.isEnabled(), c.enabled) << c.text;
  }
}

}  // namespace
}  // namespace platform
