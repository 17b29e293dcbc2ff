/*
 * Checks how a microphone choice is compared, how it is offered in a list, and how a replacement
 * for a missing device is put into words. Identity rests on the unique id, while equality also
 * covers the name, and the option list relies on that difference to show a renamed device once.
 * The fallback texts are checked on their own, with and without a known replacement.
 */
#include <gtest/gtest.h>

#include "Quedra/capture/MicrophoneChoice.hpp"
#include "Quedra/capture/MicrophoneFallback.hpp"

namespace quedra {
namespace {

using Option = MicrophoneChoice::Option;

// The two devices differ in both id and name; cases that need only one of them to differ build
// their own device.
const InputDevice kDesk{"alsa_input.desk", "Desk Microphone"};
const InputDevice kHeadset{"bluez_input.headset", "Headset"};

// matches() answers whether two choices mean the same device, and == whether they are identical in
// every shown respect. A renamed desk microphone therefore matches the old choice but is not equal
// to it.
TEST(MicrophoneChoiceTest, DevicesMatchByUniqueIdAndAreEqualOnlyWithTheSameName) {
  const auto desk = MicrophoneChoice::device(kDesk);
  const auto renamed = MicrophoneChoice::device({kDesk.uniqueID, "Renamed"});
  EXPECT_TRUE(desk.matches(renamed));
  EXPECT_NE(desk, renamed);
  EXPECT_EQ(desk, MicrophoneChoice::device(kDesk));
  EXPECT_FALSE(desk.matches(MicrophoneChoice::device(kHeadset)));
  // Two devices of the same name stay apart.
  EXPECT_FALSE(desk.matches(MicrophoneChoice::device({"other", kDesk.name})));
  // A default-constructed choice is the system default, which has no unique id and matches no
  // device.
  EXPECT_TRUE(MicrophoneChoice::systemDefault().matches(MicrophoneChoice()));
  EXPECT_FALSE(MicrophoneChoice::systemDefault().matches(desk));
  EXPECT_EQ(desk.uniqueID(), kDesk.uniqueID);
  EXPECT_EQ(MicrophoneChoice::systemDefault().uniqueID(), std::nullopt);
}

TEST(MicrophoneChoiceTest, OptionsListTheDefaultTheConnectedDevicesAndAMissingChoice) {
  const Option systemDefault{MicrophoneChoice::systemDefault(), "System default"};
  const Option desk{MicrophoneChoice::device(kDesk), "Desk Microphone"};
  const Option headset{MicrophoneChoice::device(kHeadset), "Headset"};
  // This id appears in none of the connected lists, so choosing it has to add a row of its own.
  const auto unplugged = MicrophoneChoice::device({"usb.studio", "Studio USB"});
  struct Case {
    const char* name;
    std::vector<InputDevice> connected;
    MicrophoneChoice chosen;
    std::vector<Option> expected;
  };
  // The order is fixed: system default first, then the connected devices as given, then a chosen
  // device that is absent. With only the desk connected and the studio microphone chosen, that
  // makes three rows, the last one marked as not connected.
  for (const auto& test : {
           Case{"nothing connected", {}, MicrophoneChoice::systemDefault(), {systemDefault}},
           Case{"devices in order",
                {kHeadset, kDesk},
                MicrophoneChoice::systemDefault(),
                {systemDefault, headset, desk}},
           Case{"chosen and connected", {kDesk}, MicrophoneChoice::device(kDesk), {systemDefault, desk}},
           // Connected under another name: listed once, under its current name.
           Case{"chosen, renamed",
                {kDesk},
                MicrophoneChoice::device({kDesk.uniqueID, "Old"}),
                {systemDefault, desk}},
           Case{"chosen, unplugged",
                {kDesk},
                unplugged,
                {systemDefault, desk, {unplugged, "Studio USB (not connected)"}}},
       }) {
    EXPECT_EQ(MicrophoneChoice::options(test.connected, test.chosen), test.expected) << test.name;
  }
}

// The first field is the device that was chosen and the second the one used instead. Without a
// second name both texts speak of the system default.
TEST(MicrophoneFallbackTest, TextsNameBothDevicesOrTheSystemDefault) {
  const MicrophoneFallback known{"Studio USB", "Desk Microphone"};
  EXPECT_EQ(known.message(), "Studio USB is not connected. Using Desk Microphone.");
  EXPECT_EQ(known.overlayStatus(), "Using Desk Microphone \u00B7 Studio USB not connected");
  const MicrophoneFallback unknown{"Studio USB", std::nullopt};
  EXPECT_EQ(unknown.message(), "Studio USB is not connected. Using the system default.");
  EXPECT_EQ(unknown.overlayStatus(), "Using the system default \u00B7 Studio USB not connected");
}

}  // namespace
}  // namespace quedra
