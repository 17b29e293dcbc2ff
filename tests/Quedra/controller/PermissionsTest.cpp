/*
 * Drives a controller's permission checks with scripted microphone and accessibility answers and
 * looks at what comes out: requests, opened settings addresses, change announcements and finished
 * callbacks. The fixture's microphoneStatus is what a check finds, so the tests change it between
 * calls. A refusal leads to the settings pane, while an unavailable sound server leads to another
 * request. The last test moves the loop's clock and runs the background work by hand to count how
 * often the status is asked.
 */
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
  // The checker reads the local by reference, so setting it later changes what the next refresh
  // finds.
  controller->services().accessibilityChecker = [&] { return trusted; };
  int announcements = 0;
  controller->changed.connect([&] { ++announcements; });
  controller->permissions().refresh();
  // The first refresh finds the values the controller already holds and must stay silent.
  EXPECT_EQ(announcements, 0);
  microphoneStatus = MicrophoneAccess::granted;
  trusted = true;
  controller->permissions().refresh();
  controller->permissions().refresh();
  // Microphone and accessibility each changed once, giving 2; the repeated refresh finds both as
  // they were and adds nothing.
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

  // From here a request would be pointless, so the same action opens the settings instead.
  microphoneStatus = MicrophoneAccess::denied;
  controller->permissions().requestMicrophoneFromHome([&] { ++finished; });
  EXPECT_EQ(microphoneRequests, 1) << "no second request after a refusal";
  EXPECT_EQ(openedURLs, std::vector<std::string>{kMicrophonePane});
  EXPECT_EQ(controller->microphone(), MicrophoneAccess::denied);

  microphoneStatus = MicrophoneAccess::granted;
  controller->permissions().requestMicrophoneFromHome([&] { ++finished; });
  EXPECT_EQ(microphoneRequests, 1);
  EXPECT_EQ(openedURLs.size(), 1u);
  // The callback ran on all three roads: after the request, after opening the settings and when
  // access was already granted.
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

// Home said the server was away until the next dictation; it follows the server's return.
TEST_F(PermissionsTest, TheSoundServersReturnIsFollowedAsItHappens) {
  auto controller = makeController();
  int asks = 0;
  // Replace the status check with one that counts, since the number of asks is what shows whether
  // following is on.
  controller->services().microphoneAccess.status = [&] {
    ++asks;
    return microphoneStatus;
  };
  // One follow interval in the order the work travels: the timer falls due, the background job
  // asks, and the loop takes the answer back. Leaving out a step would leave the answer
  // undelivered.
  const auto second = [&] {
    loop->advance(Permissions::kFollowSeconds);
    background->runAll();
    loop->runPending();
  };
  microphoneStatus = MicrophoneAccess::granted;
  controller->permissions().refresh();
  second();
  EXPECT_EQ(asks, 1) << "nothing to follow while the server answers";

  microphoneStatus = MicrophoneAccess::unavailable;
  controller->permissions().refresh();
  EXPECT_EQ(controller->microphone(), MicrophoneAccess::unavailable);
  second();
  // One ask came from the first refresh, one from the second refresh and one from the follow-up,
  // so 1 + 1 + 1 = 3.
  EXPECT_EQ(asks, 3) << "asked again a second later";
  EXPECT_EQ(controller->microphone(), MicrophoneAccess::unavailable);

  microphoneStatus = MicrophoneAccess::granted;  // the server is back
  second();
  EXPECT_EQ(controller->microphone(), MicrophoneAccess::granted);
  // The fourth ask found the server back and ended the following, so five more intervals leave the
  // count at 4.
  for (int k = 0; k < 5; ++k) second();
  EXPECT_EQ(asks, 4) << "no more asking once it answers";
}

}  // namespace
}  // namespace quedra
