/*
 * Checks the typing speed setting: how it starts from stored defaults, keeps values between 10 and
 * 200, and passes on real changes. Values are clamped first and compared with the current one
 * after, so a request that clamps to the same speed neither notifies nor writes.
 */
#include <gtest/gtest.h>

#include "Quedra/stores/TypingSpeedPreference.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using testing_support::TemporaryDirectory;

TEST(TypingSpeedPreferenceTest, StartsFromAStoredIntegerClampedOrFromForty) {
  TemporaryDirectory folder;
  platform::UserDefaults defaults(folder / "defaults.json");
  const struct {
    std::optional<platform::DefaultsValue> stored;
    std::int64_t expected;
  } cases[] = {
      {std::nullopt, 40},
      {platform::DefaultsValue(std::int64_t{65}), 65},
      {platform::DefaultsValue(std::int64_t{250}), 200},
      {platform::DefaultsValue(std::int64_t{-3}), 10},
      {platform::DefaultsValue(65.0), 40},  // not an integer
      {platform::DefaultsValue("65"), 40},
  };
  for (const auto& c : cases) {
    if (c.stored) {
      defaults.set(TypingSpeedPreference::kDefaultsKey, *c.stored);
    } else {
      // The cases share one defaults file, so a case without a stored value has to clear what an
      // earlier one left.
      defaults.remove(TypingSpeedPreference::kDefaultsKey);
    }
    // A new preference for each case, because the stored value is read on construction.
    EXPECT_EQ(TypingSpeedPreference(defaults).wordsPerMinute(), c.expected) << c.expected;
  }
}

TEST(TypingSpeedPreferenceTest, SettingClampsAndWritesOnlyRealChanges) {
  TemporaryDirectory folder;
  platform::UserDefaults defaults(folder / "defaults.json");
  TypingSpeedPreference preference(defaults);
  std::vector<std::int64_t> changes;
  preference.wordsPerMinuteChanged.connect([&](std::int64_t value) { changes.push_back(value); });

  preference.setWordsPerMinute(40);  // unchanged: nothing written
  EXPECT_FALSE(defaults.integer(TypingSpeedPreference::kDefaultsKey));
  preference.setWordsPerMinute(500);
  preference.setWordsPerMinute(201);  // clamps to the same 200
  preference.setWordsPerMinute(0);
  EXPECT_EQ(preference.wordsPerMinute(), 10);
  // 500 clamps to 200, 201 gives 200 again and is dropped, and 0 clamps to 10, so three calls make
  // two changes.
  EXPECT_EQ(changes, (std::vector<std::int64_t>{200, 10}));
  // A second object on the same file shows that the value was saved, and the literal key pins the
  // stored name.
  EXPECT_EQ(platform::UserDefaults(folder / "defaults.json").integer("statsTypingSpeed"), 10);
}

TEST(TypingSpeedPreferenceTest, AnInjectedWriterReceivesEachChange) {
  std::vector<std::int64_t> written;
  TypingSpeedPreference preference(40, [&](std::int64_t value) { written.push_back(value); });
  preference.setWordsPerMinute(55);
  preference.setWordsPerMinute(55);
  // The starting 40 is not written, and the repeated 55 is written once.
  EXPECT_EQ(written, std::vector<std::int64_t>{55});

  TypingSpeedPreference silent(40, {});  // the self-test's preference writes nowhere
  EXPECT_NO_THROW(silent.setWordsPerMinute(60));
  EXPECT_EQ(silent.wordsPerMinute(), 60);
}

}  // namespace
}  // namespace quedra
