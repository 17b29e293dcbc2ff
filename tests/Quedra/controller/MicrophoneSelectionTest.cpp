// The microphone choice the status menu and the Settings page offer, and the connected
// devices it is made from.
#include <gtest/gtest.h>

#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/controller/StatusMenu.hpp"
#include "Quedra/menus/Menu.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"

namespace quedra {
namespace {

using MicrophoneSelectionTest = testing::ControllerFixture;

TEST_F(MicrophoneSelectionTest, ChoosingTheSameDeviceAgainChangesNothing) {
  auto controller = startedController();
  controller->microphones().choose(MicrophoneChoice::device({"usb-1", "Studio USB"}));
  // Put in by hand as a marker: it has to survive the second choose(), which shows that the call
  // returned without touching anything.
  controller->microphoneFallback.set(MicrophoneFallback{"Studio USB", std::nullopt});
  // The id usb-1 is the same and only the name differs. Devices are matched by id, so the stored
  // name stays Studio USB.
  controller->microphones().choose(MicrophoneChoice::device({"usb-1", "Other name"}));
  EXPECT_EQ(controller->microphones().preference().choice().chosenDevice()->name, "Studio USB");
  EXPECT_TRUE(controller->microphoneFallback());

  MenuItem stray;
  controller->statusMenu().builder().microphoneItemChosen(stray);  // no represented choice: nothing happens
  EXPECT_EQ(controller->microphones().preference().choice().uniqueID(), "usb-1");
}

TEST_F(MicrophoneSelectionTest, RefreshInputDevicesPublishesTheListAndRenamesTheChoice) {
  auto controller = startedController();
  controller->microphones().choose(MicrophoneChoice::device({"usb-1", "Old"}));
  // The system now reports usb-1 under a new name. Unlike choose() with a known id, a refresh does
  // take over the new name, and the id keeps the choice on the same device.
  devices->devices = {{"usb-1", "New"}, {"b", "B"}};
  controller->microphones().refreshInputDevices();
  // The whole list is compared, so the device nobody chose must be published too, in the same
  // order.
  EXPECT_EQ(controller->connectedInputDevices(), devices->devices);
  EXPECT_EQ(controller->microphones().preference().choice().chosenDevice()->name, "New");
}

}  // namespace
}  // namespace quedra
