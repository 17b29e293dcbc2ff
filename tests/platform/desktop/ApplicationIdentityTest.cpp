/*
 * Checks how a window is turned into an application's identifier and name. An installed desktop
 * entry comes first, found by window class or file name; after it come the window's title, its
 * class and last the name of its process. Each test writes its own entries into a temporary data
 * folder and points the XDG variables there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/desktop/ApplicationIdentity.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace platform::desktop {
namespace {

TEST(ApplicationIdentityTest, TheDesktopEntryNamesTheApplicationWhenOneIsInstalled) {
  const testing_support::TemporaryDirectory data;
  testing_support::ScopedEnvironment environment;
  // Both variables are replaced so that entries installed on the machine running the test cannot
  // match; the second names a folder that does not exist.
  environment.set("XDG_DATA_HOME", data.path().string()).set("XDG_DATA_DIRS", (data / "none").string());
  std::filesystem::create_directories(data / "applications");
  // The file name differs from the window's class, so only StartupWMClass can lead here. The
  // expected name is the plain one, not the German.
  std::ofstream(data / "applications" / "org.example.Writer.desktop")
      << "[Desktop Entry]\nName=Writer\nName[de]=Schreiber\nStartupWMClass=WriterWindow\n";
  std::ofstream(data / "applications" / "sketch.desktop") << "[Desktop Entry]\nName = Sketch Pad\n";

  EXPECT_EQ(identifyApplication({1, 10, "writer", "WriterWindow"}),
            (ApplicationIdentity{"org.example.Writer", "Writer"}))
      << "found by its window class";
  EXPECT_EQ(identifyApplication({1, 10, "sketch", "Sketch"}), (ApplicationIdentity{"sketch", "Sketch Pad"}))
      << "found by file name";
  EXPECT_EQ(identifyApplication({1, 10, "plain", "Plain"}), (ApplicationIdentity{"Plain", "Plain"}));
  // With no class the name comes from the process, and the test's own process surely exists.
  const auto self = identifyApplication({1, ::getpid(), "", ""});
  ASSERT_TRUE(self);
  EXPECT_EQ(self->name, processName(::getpid()));
  EXPECT_EQ(identifyApplication({1, std::nullopt, "", ""}), std::nullopt);
}

// Without a desktop entry the window's title names the application: a script's window
// class is only its file name.
TEST(ApplicationIdentityTest, TheWindowTitleNamesAnApplicationWithoutADesktopEntry) {
  const testing_support::TemporaryDirectory data;
  testing_support::ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", data.path().string()).set("XDG_DATA_DIRS", (data / "none").string());
  std::filesystem::create_directories(data / "applications");
  std::ofstream(data / "applications" / "sketch.desktop") << "[Desktop Entry]\nName=Sketch Pad\n";
  const std::string longTitle = "Notes \u2014 " + std::string(60, 'x');
  const struct {
    FrontmostWindow window;
    std::optional<ApplicationIdentity> identity;
  } cases[] = {
      {{1, 10, "dictate_here.py", "Dictate_here.py", true, "Tk field"}, {{"Dictate_here.py", "Tk field"}}},
      {{1, 10, "sketch", "Sketch", true, "drawing.png"}, {{"sketch", "Sketch Pad"}}},
      {{1, 10, "plain", "Plain", true, "  first line \nsecond  "}, {{"Plain", "first line"}}},
      {{1, 10, "plain", "Plain", true, " \t "}, {{"Plain", "Plain"}}},
      {{1, 10, "plain", "Plain", true, longTitle},
       {{"Plain", "Notes \u2014 " + std::string(60 - std::string("Notes \u2014 ").size(), 'x') + "\u2026"}}},
      {{1, ::getpid(), "", "", true, "A window"}, {{*processName(::getpid()), "A window"}}},
      {{1, std::nullopt, "", "", true, "A window"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(identifyApplication(c.window), c.identity) << c.window.title;
}

}  // namespace
}  // namespace platform::desktop
