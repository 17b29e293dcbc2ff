// The status item's image and title in each phase, and the microphone choice the status
// menu offers.
#include <gtest/gtest.h>

#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/controller/StatusMenu.hpp"
#include "Quedra/menus/Menu.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"

namespace quedra {
namespace {

using Phase = Controller::Phase;
using ControllerStatusMenuTest = testing::ControllerFixture;

// Recording changes the image and transcribing changes the title, so each phase must also undo
// what the one before it set. While transcribing, the image is already the idle one and only the
// dots in the title show that work goes on.
TEST_F(ControllerStatusMenuTest, StatusItemShowsThePhase) {
  auto controller = startedController();
  auto& item = *ui->statusItem;
  EXPECT_EQ(item.image, StatusImage::idle);
  EXPECT_EQ(item.title, "");
  controller->phase.set(Phase::recording);
  EXPECT_EQ(item.image, StatusImage::listening);
  EXPECT_EQ(item.title, "");
  controller->phase.set(Phase::transcribing);
  EXPECT_EQ(item.image, StatusImage::idle);
  EXPECT_EQ(item.title, " \u2026");
  controller->phase.set(Phase::idle);
  EXPECT_EQ(item.title, "");
}

TEST_F(ControllerStatusMenuTest, ChoosingTheSameDeviceAgainChangesNothing) {
  auto controller = startedController();
  controller->microphones().choose(MicrophoneChoice::device({"usb-1", "Studio USB"}));
  // Set by hand so that the test can see whether the next choice clears it.
  controller->microphoneFallback.set(MicrophoneFallback{"Studio USB", std::nullopt});
  // The id is the same and only the name differs, which counts as no change: the old name and the
  // fallback note both stay.
  controller->microphones().choose(MicrophoneChoice::device({"usb-1", "Other name"}));
  EXPECT_EQ(controller->microphones().preference().choice().chosenDevice()->name, "Studio USB");
  EXPECT_TRUE(controller->microphoneFallback());

  // A menu item that carries no choice must leave the preference alone rather than reset it to the
  // system default.
  MenuItem stray;
  controller->statusMenu().builder().microphoneItemChosen(stray);  // no represented choice: nothing happens
  EXPECT_EQ(controller->microphones().preference().choice().uniqueID(), "usb-1");
}

// Here the new name is taken over, unlike in the test above, because it comes from the list of
// connected devices and not from a choice.
TEST_F(ControllerStatusMenuTest, RefreshInputDevicesPublishesTheListAndRenamesTheChoice) {
  auto controller = startedController();
  controller->microphones().choose(MicrophoneChoice::device({"usb-1", "Old"}));
  // The chosen id comes back under a new name, next to a device that has nothing to do with the
  // choice.
  devices->devices = {{"usb-1", "New"}, {"b", "B"}};
  controller->microphones().refreshInputDevices();
  EXPECT_EQ(controller->connectedInputDevices(), devices->devices);
  EXPECT_EQ(controller->microphones().preference().choice().chosenDevice()->name, "New");
}

}  // namespace
}  // namespace quedra
