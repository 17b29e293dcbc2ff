/*
 * Follows a shortcut from its stored JSON form to its registration when the controller starts,
 * including the message shown when that fails. The controller test uses a scripted registrar,
 * whose failure can be switched on and off to play a refused attempt and then a successful one.
 */
#include "Quedra/dictation/Shortcut.hpp"

#include <gtest/gtest.h>

#include "Quedra/dictation/Controller.hpp"
#include "Quedra/dictation/HotKeyError.hpp"
#include "Quedra/dictation/ShortcutProblem.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"

namespace quedra {
namespace {

using testing::ControllerFixture;

TEST(ShortcutTest, StoredFormRoundTripsAndRejectsWhatIsNotAShortcut) {
  const Shortcut shortcut{2, 0x1800, "\u2303\u2325D"};
  // The modifiers are stored in decimal: 0x1800 is 6144.
  EXPECT_EQ(shortcut.json(), R"({"key":2,"modifiers":6144,"label":"⌃⌥D"})");
  EXPECT_EQ(Shortcut::fromJSON(shortcut.json()), shortcut);
  // The order of the JSON members does not matter when reading.
  EXPECT_EQ(Shortcut::fromJSON(R"({"label":"⌥Space","modifiers":2048,"key":49})"), Shortcut::defaultShortcut());
  // Each text breaks one rule: a member is missing, has the wrong type, is negative or fractional,
  // or is too large. 4294967296 is 2^32, one more than 32 unsigned bits hold.
  for (const char* bad : {"", "[]", "not json", R"({"key":49,"modifiers":2048})", R"({"key":"49","modifiers":2048,"label":"x"})",
                          R"({"key":-1,"modifiers":2048,"label":"x"})", R"({"key":49,"modifiers":4294967296,"label":"x"})",
                          R"({"key":49.5,"modifiers":2048,"label":"x"})", R"({"key":49,"modifiers":2048,"label":7})"})
    EXPECT_EQ(Shortcut::fromJSON(bad), std::nullopt) << bad;
}

TEST(ShortcutProblemTest, MessageNamesTheFailedAndTheKeptShortcut) {
  const Shortcut option{49, 0x800, "\u2325Space"}, commandK{40, 0x100, "\u2318K"}, controlOptionD{2, 0x1800, "\u2303\u2325D"};
  EXPECT_EQ(ShortcutProblem::make(option, std::nullopt, HotKeyError(HotKeyError::kExists)).message(),
            "Alt+Space is in use by another app");
  EXPECT_EQ(ShortcutProblem::make(commandK, option, HotKeyError(HotKeyError::kExists)).message(),
            "Super+K is in use by another app \u00B7 Alt+Space still works");
  // An error code other than kExists gets the general wording, since nothing shows that another
  // app holds the keys.
  EXPECT_EQ(ShortcutProblem::make(controlOptionD, option, HotKeyError(-50)).message(),
            "Ctrl+Alt+D could not be turned on \u00B7 Alt+Space still works");
  // An exception that is not a HotKeyError never counts as "in use", even if its text looks like a
  // code.
  EXPECT_FALSE(ShortcutProblem::make(option, std::nullopt, std::runtime_error("-9878")).inUse);
}

class ShortcutAtLaunchTest : public ControllerFixture {};

TEST_F(ShortcutAtLaunchTest, AFailedLaunchRegistrationIsReportedAndTheStoredValueKept) {
  auto registrar = std::make_shared<testing::ScriptedShortcutRegistrar>();
  // Must be set before `start`, which makes the first registration attempt.
  registrar->failure = HotKeyError::kExists;
  auto controller = makeController();
  controller->shortcutRegistrar = registrar;
  controller->start(nullptr);
  ASSERT_TRUE(controller->shortcutProblem());
  // No shortcut was active before, so there is none to name as still working.
  EXPECT_EQ(*controller->shortcutProblem(), (ShortcutProblem{Shortcut::defaultShortcut(), std::nullopt, true}));
  EXPECT_EQ(controller->status(), "Alt+Space is in use by another app");

  registrar->failure.reset();
  controller->registerShortcutAtLaunch();
  EXPECT_FALSE(controller->shortcutProblem());
  // One entry after two attempts: the registrar records only the one that succeeded.
  EXPECT_EQ(registrar->registered, std::vector<Shortcut>{Shortcut::defaultShortcut()});
  EXPECT_EQ(controller->status(), "Alt+Space is in use by another app") << "the status is left as it is";
}

}  // namespace
}  // namespace quedra
