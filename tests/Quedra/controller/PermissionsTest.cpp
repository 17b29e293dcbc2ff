#include <gtest/gtest.h>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/Permissions.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"

namespace quedra {
namespace {

using testing::ControllerFixture;

constexpr const char* kMicrophonePane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";

class PermissionsTest : public ControllerFixture {};

TEST_F(PermissionsTest, RefreshAssignsOnlyChanges) {
  auto controller = makeController();
  bool trusted = false;
  controller->services().accessibilityChecker = [&] { return trusted; };
  int announcements = 0;
  controller->changed.connect([&] { ++announcements; });
  controller->permissions().refresh();
  EXPECT_EQ(announcements, 0);
  microphoneStatus = MicrophoneAccess::granted;
  trusted = true;
  controller->permissions().refresh();
  controller->permissions().refresh();
  EXPECT_EQ(announcements, 2);
  EXPECT_EQ(controller->microphone(), MicrophoneAccess::granted);
  EXPECT_TRUE(controller->accessibilityTrusted());
}

TEST_F(PermissionsTest, HomeMicrophoneActionAsksOnceOrOpensTheSettings) {
  auto controller = makeController();
  int finished = 0;
  controller->permissions().requestMicrophoneFromHome([&] { ++finished; });
  EXPECT_EQ(microphoneRequests, 1);
  EXPECT_TRUE(openedURLs.empty());

  microphoneStatus = MicrophoneAccess::denied;
  controller->permissions().requestMicrophoneFromHome([&] { ++finished; });
  EXPECT_EQ(microphoneRequests, 1) << "no second request after a refusal";
  EXPECT_EQ(openedURLs, std::vector<std::string>{kMicrophonePane});
  EXPECT_EQ(controller->microphone(), MicrophoneAccess::denied);

  microphoneStatus = MicrophoneAccess::granted;
  controller->permissions().requestMicrophoneFromHome([&] { ++finished; });
  EXPECT_EQ(microphoneRequests, 1);
  EXPECT_EQ(openedURLs.size(), 1u);
  EXPECT_EQ(finished, 3);
}

TEST_F(PermissionsTest, ASoundServerThatWentAwayIsAskedAgainNotTakenForARefusal) {
  auto controller = makeController();
  microphoneStatus = MicrophoneAccess::unavailable;
  int finished = 0;
  controller->permissions().requestMicrophoneFromHome([&] { ++finished; });
  controller->permissions().requestMicrophoneFromHome([&] { ++finished; });
  EXPECT_EQ(microphoneRequests, 2) << "asked each time";
  EXPECT_TRUE(openedURLs.empty()) << "no settings to open for a server that is away";
  EXPECT_EQ(controller->microphone(), MicrophoneAccess::unavailable);

  microphoneStatus = MicrophoneAccess::granted;  // the server is back
  controller->permissions().requestMicrophoneFromHome([&] { ++finished; });
  EXPECT_EQ(controller->microphone(), MicrophoneAccess::granted);
  EXPECT_EQ(finished, 3);
}

}  // namespace
}  // namespace quedra
