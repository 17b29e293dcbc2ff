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
  environment.set("XDG_DATA_HOME", data.path().string()).set("XDG_DATA_DIRS", (data / "none").string());
  std::filesystem::create_directories(data / "applications");
  std::ofstream(data / "applications" / "org.example.Writer.desktop")
      << "[Desktop Entry]\nName=Writer\nName[de]=Schreiber\nStartupWMClass=WriterWindow\n";
  std::ofstream(data / "applications" / "sketch.desktop") << "[Desktop Entry]\nName = Sketch Pad\n";

  EXPECT_EQ(identifyApplication({1, 10, "writer", "WriterWindow"}),
            (ApplicationIdentity{"org.example.Writer", "Writer"}))
      << "found by its window class";
  EXPECT_EQ(identifyApplication({1, 10, "sketch", "Sketch"}), (ApplicationIdentity{"sketch", "Sketch Pad"}))
      << "found by file name";
  EXPECT_EQ(identifyApplication({1, 10, "plain", "Plain"}), (ApplicationIdentity{"Plain", "Plain"}));
  const auto self = identifyApplication({1, ::getpid(), "", ""});
  ASSERT_TRUE(self);
  EXPECT_EQ(self->name, processName(::getpid()));
  EXPECT_EQ(identifyApplication({1, std::nullopt, "", ""}), std::nullopt);
}

}  // namespace
}  // namespace platform::desktop
