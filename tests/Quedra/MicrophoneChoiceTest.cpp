/*
 * Checks the microphone choice from its option list through storage to the texts shown when the
 * chosen device is absent. MicrophonePreference is given a read and a write function, so lambdas
 * take the place of real storage and count or collect what is written. Devices are told apart by
 * their id, while the name is what the user sees and may change.
 */
#include "Quedra/capture/MicrophoneChoice.hpp"

#include <gtest/gtest.h>

#include "Quedra/capture/MicrophoneFallback.hpp"
#include "Quedra/capture/MicrophonePreference.hpp"

namespace quedra {
namespace {

using Stored = MicrophonePreference::Stored;

TEST(MicrophoneChoiceTest, OptionsListTheDefaultTheDevicesAndAMissingChoice) {
  const InputDevice usb{"usb-1", "Studio USB"}, builtin{"builtin", "Built-in Audio"};
  using Option = MicrophoneChoice::Option;
  // The system default is offered even when no device is connected, so the list is not empty.
  EXPECT_EQ(MicrophoneChoice::options({}, MicrophoneChoice::systemDefault()),
            (std::vector<Option>{{MicrophoneChoice::systemDefault(), "System default"}}));
  EXPECT_EQ(MicrophoneChoice::options({builtin, usb}, MicrophoneChoice::device(usb)),
            (std::vector<Option>{{MicrophoneChoice::systemDefault(), "System default"},
                                 {MicrophoneChoice::device(builtin), "Built-in Audio"},
                                 {MicrophoneChoice::device(usb), "Studio USB"}}));
  // A chosen device that is absent stays in the list, at its end, under the name held in the
  // choice plus a note.
  EXPECT_EQ(MicrophoneChoice::options({builtin}, MicrophoneChoice::device(usb)).back(),
            (Option{MicrophoneChoice::device(usb), "Studio USB (not connected)"}));
  // The same id is enough for `matches`, even after a rename; equality also needs the same name.
  EXPECT_TRUE(MicrophoneChoice::device(usb).matches(MicrophoneChoice::device({"usb-1", "Renamed"})));
  EXPECT_FALSE(MicrophoneChoice::device(usb) == MicrophoneChoice::device({"usb-1", "Renamed"}));
  EXPECT_TRUE(MicrophoneChoice::systemDefault().matches(MicrophoneChoice::systemDefault()));
}

TEST(MicrophoneChoiceTest, StoredValuesDecodeOrFallBackToTheSystemDefault) {
  // A name without an id cannot identify a device, so it falls back to the system default. An id
  // without a name is usable: "usb-1" then serves as both.
  struct Case {
    std::optional<Stored> stored;
    std::optional<InputDevice> device;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {Stored{}, std::nullopt},
      {Stored{{"name", "Studio USB"}}, std::nullopt},
      {Stored{{"uniqueID", ""}, {"name", "Studio USB"}}, std::nullopt},
      {Stored{{"uniqueID", "usb-1"}}, InputDevice{"usb-1", "usb-1"}},
      {Stored{{"uniqueID", "usb-1"}, {"name", "Studio USB"}}, InputDevice{"usb-1", "Studio USB"}},
  };
  for (const auto& c : cases) {
    int writes = 0;
    MicrophonePreference preference([&] { return c.stored; }, [&](const auto&) { ++writes; });
    EXPECT_EQ(preference.choice().chosenDevice(), c.device);
    // Reading leaves storage alone, also when the stored value could not be used.
    EXPECT_EQ(writes, 0);
  }
}

TEST(MicrophoneChoiceTest, SettingWritesChangesOnly) {
  std::vector<std::optional<Stored>> writes;
  // The reader returns nothing every time, so the repeated `set` below can be recognised only from
  // the choice the preference holds itself.
  MicrophonePreference preference([] { return std::optional<Stored>(); }, [&](const auto& value) { writes.push_back(value); });
  preference.set(MicrophoneChoice::device({"usb-1", "Studio USB"}));
  preference.set(MicrophoneChoice::device({"usb-1", "Studio USB"}));
  preference.noteConnected({{"other", "Other"}});
  preference.noteConnected({{"usb-1", "Studio USB 2"}});
  preference.set(MicrophoneChoice::systemDefault());
  // Five calls make three writes: the first `set`, the new name reported for the chosen id, and
  // the return to the system default, written as nullopt. The repeated `set` and the unrelated
  // device write nothing.
  EXPECT_EQ(writes, (std::vector<std::optional<Stored>>{Stored{{"uniqueID", "usb-1"}, {"name", "Studio USB"}},
                                                        Stored{{"uniqueID", "usb-1"}, {"name", "Studio USB 2"}},
                                                        std::nullopt}));
}

TEST(MicrophoneChoiceTest, FallbackTexts) {
  EXPECT_EQ((MicrophoneFallback{"Studio USB", "Built-in Audio"}).message(),
            "Studio USB is not connected. Using Built-in Audio.");
  EXPECT_EQ((MicrophoneFallback{"Studio USB", "Built-in Audio"}).overlayStatus(),
            "Using Built-in Audio \u00B7 Studio USB not connected");
  // With no replacement device to name, both texts speak of the system default.
  EXPECT_EQ((MicrophoneFallback{"Studio USB", std::nullopt}).message(),
            "Studio USB is not connected. Using the system default.");
  EXPECT_EQ((MicrophoneFallback{"Studio USB", std::nullopt}).overlayStatus(),
            "Using the system default \u00B7 Studio USB not connected");
}

}  // namespace
}  // namespace quedra
