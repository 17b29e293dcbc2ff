/*
 * Checks how the chosen microphone is read, changed, announced and kept across restarts. Most
 * tests run over an in-memory store made of a read and a write function, so that each write can be
 * counted; the others use a defaults file and open it a second time. A changed choice goes both to
 * the store and to the subscribers, and the last tests fix what must hold when a subscriber alters
 * the caller's data or chooses again in the middle of that.
 */
#include <gtest/gtest.h>

#include "Quedra/capture/MicrophonePreference.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using Stored = MicrophonePreference::Stored;

// A preference over an in-memory store that records every write.
struct Fixture {
  // Stands in for the stored value; nullopt means that nothing is stored.
  std::optional<Stored> stored;
  // Every write in order, including those that clear the value, so a test can tell no write from a
  // write of the same value.
  std::vector<std::optional<Stored>> writes;
  // Declared last and so destroyed first, while the members its functions refer to still exist.
  std::unique_ptr<MicrophonePreference> preference;

  explicit Fixture(std::optional<Stored> initial = std::nullopt) : stored(std::move(initial)) {
    // Both functions hold this, so a Fixture has to stay where it was built. Moving it would leave
    // the preference working on the old object.
    preference = std::make_unique<MicrophonePreference>([this] { return stored; },
                                                        [this](const std::optional<Stored>& value) {
                                                          stored = value;
                                                          writes.push_back(value);
                                                        });
  }
};

// Without a usable unique id the choice is the system default, whatever name is stored. An id
// without a name is enough, and the id then serves as the name: desk becomes the device desk
// called desk. Reading must not repair the store, hence the check for no writes.
TEST(MicrophonePreferenceTest, ReadsTheStoredChoiceWithoutWriting) {
  struct Case {
    const char* name;
    std::optional<Stored> stored;
    MicrophoneChoice expected;
  };
  for (const auto& test : {
           Case{"nothing stored", std::nullopt, MicrophoneChoice::systemDefault()},
           Case{"empty dictionary", Stored{}, MicrophoneChoice::systemDefault()},
           Case{"no unique id", Stored{{"name", "Desk"}}, MicrophoneChoice::systemDefault()},
           Case{"empty unique id", Stored{{"uniqueID", ""}, {"name", "Desk"}},
                MicrophoneChoice::systemDefault()},
           Case{"device", Stored{{"uniqueID", "desk"}, {"name", "Desk"}},
                MicrophoneChoice::device({"desk", "Desk"})},
           Case{"no name", Stored{{"uniqueID", "desk"}}, MicrophoneChoice::device({"desk", "desk"})},
       }) {
    Fixture fixture(test.stored);
    EXPECT_EQ(fixture.preference->choice(), test.expected) << test.name;
    EXPECT_TRUE(fixture.writes.empty()) << test.name;
  }
}

TEST(MicrophonePreferenceTest, SetPublishesAndStoresOnlyRealChanges) {
  Fixture fixture;
  std::vector<MicrophoneChoice> published;
  // Subscribing does not deliver the current choice; the first entry in the list is the desk.
  fixture.preference->subscribe([&](const MicrophoneChoice& choice) { published.push_back(choice); });
  const auto desk = MicrophoneChoice::device({"desk", "Desk"});

  fixture.preference->set(MicrophoneChoice::systemDefault());  // no change
  fixture.preference->set(desk);
  fixture.preference->set(MicrophoneChoice::device({"desk", "Desk"}));  // the same device again
  fixture.preference->set(MicrophoneChoice::systemDefault());

  // Four calls bring two changes: system default to desk, and desk back to system default. The
  // other two repeat the current choice and are neither announced nor written.
  EXPECT_EQ(published, (std::vector<MicrophoneChoice>{desk, MicrophoneChoice::systemDefault()}));
  // Going back to the system default clears the stored value instead of writing an empty
  // dictionary.
  EXPECT_EQ(fixture.writes, (std::vector<std::optional<Stored>>{
                                Stored{{"uniqueID", "desk"}, {"name", "Desk"}}, std::nullopt}));
}

TEST(MicrophonePreferenceTest, AReconnectedDeviceLendsItsNewNameAndAMissingOneKeepsItsOwn) {
  Fixture fixture(Stored{{"uniqueID", "desk"}, {"name", "Desk"}});
  fixture.preference->noteConnected({{"other", "Other"}});  // not connected: unchanged
  fixture.preference->noteConnected({{"desk", "Desk"}});    // same name: unchanged
  EXPECT_TRUE(fixture.writes.empty());
  // The other device now carries the old name of the chosen one. Matching by name would pick it,
  // while matching by id finds the new name, Desk (USB).
  fixture.preference->noteConnected({{"other", "Desk"}, {"desk", "Desk (USB)"}});
  EXPECT_EQ(fixture.preference->choice(), MicrophoneChoice::device({"desk", "Desk (USB)"}));
  EXPECT_EQ(fixture.writes,
            (std::vector<std::optional<Stored>>{Stored{{"uniqueID", "desk"}, {"name", "Desk (USB)"}}}));

  // With the system default chosen there is no id to match, so a connected device must not turn
  // into a choice.
  Fixture systemDefault;
  systemDefault.preference->noteConnected({{"desk", "Desk"}});
  EXPECT_TRUE(systemDefault.preference->choice().isSystemDefault());
  EXPECT_TRUE(systemDefault.writes.empty());
}

TEST(MicrophonePreferenceTest, KeepsTheChoiceUnderMicrophoneInTheUserDefaults) {
  testing_support::TemporaryDirectory folder;
  const auto file = folder / "defaults.json";
  {
    // The block ends the life of this object before the file is opened again, so the second one
    // can know the choice only from the file.
    platform::UserDefaults defaults(file);
    MicrophonePreference::over(defaults)->set(MicrophoneChoice::device({"desk", "Desk"}));
    EXPECT_EQ(defaults.dictionary("microphone"),
              (platform::DefaultsDictionary{{"uniqueID", "desk"}, {"name", "Desk"}}));
  }
  platform::UserDefaults defaults(file);
  auto preference = MicrophonePreference::over(defaults);
  EXPECT_EQ(preference->choice(), MicrophoneChoice::device({"desk", "Desk"}));
  preference->set(MicrophoneChoice::systemDefault());
  // Choosing the system default removes the key altogether.
  EXPECT_FALSE(defaults.value("microphone"));

  // A foreign value reads as the system default and is left in place.
  defaults.set("microphone", platform::DefaultsDictionary{{"uniqueID", "desk"}, {"name", std::int64_t{3}}});
  // The id alone would be enough, but a name that is a number makes the whole dictionary
  // unreadable. A missing name, in contrast, falls back to the id.
  EXPECT_TRUE(MicrophonePreference::over(defaults)->choice().isSystemDefault());
  EXPECT_TRUE(defaults.value("microphone"));
}

// The pickers hand in a choice that lives in their list of options, and re-render that list
// when they hear of the change. What is stored must be the choice handed in, and it must be
// the one a restart reads.
TEST(MicrophonePreferenceTest, AChoiceFromAListItsObserversRebuildIsStoredAndSurvivesARestart) {
  testing_support::TemporaryDirectory folder;
  const auto file = folder / "defaults.json";
  const InputDevice desk{"desk", "Desk"}, usb{"usb-1", "Studio USB"};
  {
    platform::UserDefaults defaults(file);
    auto preference = MicrophonePreference::over(defaults);
    // The rows are system default, Desk and Studio USB, so index 1 is the desk until the observer
    // runs.
    auto options = MicrophoneChoice::options({desk, usb}, preference->choice());
    // Re-rendered in place, as a list keeps its storage: the same rows now hold other choices.
    preference->subscribe([&](const MicrophoneChoice&) {
      // The devices are listed the other way round, which puts Studio USB at index 1. There are
      // three rows before and after, so the vector keeps its storage and a reference to that row
      // stays valid but now reads as another device.
      const auto rendered = MicrophoneChoice::options({usb, desk}, preference->choice());
      options.assign(rendered.begin(), rendered.end());
    });

    // The argument refers into the list that the observer rewrites during this very call. If set()
    // read it again after announcing the change, it would store Studio USB instead of Desk.
    preference->set(options[1].choice);  // Desk
    EXPECT_EQ(preference->choice(), MicrophoneChoice::device(desk));
    EXPECT_EQ(defaults.dictionary("microphone"),
              (platform::DefaultsDictionary{{"uniqueID", "desk"}, {"name", "Desk"}}));
  }
  platform::UserDefaults restarted(file);
  // Current value, stored dictionary and reloaded choice must agree; a mix-up that touches only
  // the stored value would otherwise show up only after a restart.
  EXPECT_EQ(MicrophonePreference::over(restarted)->choice(), MicrophoneChoice::device(desk));
}

// An observer that chooses again wins: its choice is the current and the stored one.
TEST(MicrophonePreferenceTest, AChoiceMadeByAnObserverIsTheOneStored) {
  Fixture fixture;
  const auto desk = MicrophoneChoice::device({"desk", "Desk"});
  const auto usb = MicrophoneChoice::device({"usb-1", "Studio USB"});
  fixture.preference->subscribe([&](const MicrophoneChoice& choice) {
    // This call runs inside the outer set(desk). The condition ends the recursion, since the
    // nested announcement carries usb.
    if (choice == desk) fixture.preference->set(usb);
  });
  fixture.preference->set(desk);
  EXPECT_EQ(fixture.preference->choice(), usb);
  // Once the nested call has returned, the outer one must not write the desk over it.
  EXPECT_EQ(fixture.stored, (Stored{{"uniqueID", "usb-1"}, {"name", "Studio USB"}}));
}

}  // namespace
}  // namespace quedra
