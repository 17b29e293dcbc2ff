/*
 * Follows a shortcut from the key event that makes it, through its stored JSON and its label, to
 * the key grab that makes it work. Shortcut tests check the conversions alone, controller tests
 * swap in a scripted registrar to see what is registered, saved and reported, and HotKey tests run
 * against a fake grabber. The controller's services have to be replaced before `start`, which
 * already registers the launch shortcut. HotKey events wait in a hand-run main loop, so a callback
 * is seen only after `runPending`.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/GlobalShortcut.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/shortcuts/HotKey.hpp"
#include "Quedra/shortcuts/HotKeyError.hpp"
#include "Quedra/shortcuts/Shortcut.hpp"
#include "Quedra/shortcuts/ShortcutKeys.hpp"
#include "Quedra/shortcuts/ShortcutProblem.hpp"
#include "Quedra/system/ProcessArguments.hpp"
#include "Quedra/ui/ShortcutKeyEvents.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/desktop/Keyboard.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"
#include "tests/Quedra/support/QtTestApplication.hpp"

namespace quedra {
namespace {

using testing::ControllerFixture;

TEST(ShortcutTest, StoredFormRoundTripsAndRejectsWhatIsNotAShortcut) {
  // The modifiers are a bit mask: 0x1000 for Control plus 0x800 for Alt gives 0x1800, written as
  // 6144 in the JSON.
  const Shortcut shortcut{2, 0x1800, "\u2303\u2325D"};
  EXPECT_EQ(shortcut.json(), R"({"key":2,"modifiers":6144,"label":"⌃⌥D"})");
  EXPECT_EQ(Shortcut::fromJSON(shortcut.json()), shortcut);
  // The members may come in another order than `json` writes them.
  EXPECT_EQ(Shortcut::fromJSON(R"({"label":"⌃⌥Space","modifiers":6144,"key":49})"),
            Shortcut::defaultShortcut());
  EXPECT_EQ(Shortcut::fromJSON(R"({"label":"⌥Space","modifiers":2048,"key":49})"),
            (Shortcut{49, 0x800, "\u2325Space"}))
      << "a stored Alt+Space stays what it is";
  // Each entry breaks one rule: an object with all three members, whole numbers for key and
  // modifiers, no negative key, a string label. 4294967296 is 2^32, one more than 32 bits hold,
  // and must be refused rather than cut down to 0.
  for (const char* bad :
       {"", "[]", "not json", R"({"key":49,"modifiers":2048})",
        R"({"key":"49","modifiers":2048,"label":"x"})", R"({"key":-1,"modifiers":2048,"label":"x"})",
        R"({"key":49,"modifiers":4294967296,"label":"x"})", R"({"key":49.5,"modifiers":2048,"label":"x"})",
        R"({"key":49,"modifiers":2048,"label":7})"})
    EXPECT_EQ(Shortcut::fromJSON(bad), std::nullopt) << bad;
}

TEST(ShortcutProblemTest, MessageNamesTheFailedAndTheKeptShortcut) {
  const Shortcut option{49, 0x800, "\u2325Space"}, commandK{40, 0x100, "\u2318K"},
      controlOptionD{2, 0x1800, "\u2303\u2325D"};
  // The second argument is the shortcut that still works; without one the message ends after its
  // first half.
  EXPECT_EQ(ShortcutProblem::make(option, std::nullopt, HotKeyError(HotKeyError::kExists)).message(),
            "Alt+Space is in use by another app");
  EXPECT_EQ(ShortcutProblem::make(commandK, option, HotKeyError(HotKeyError::kExists)).message(),
            "Super+K is in use by another app \u00B7 Alt+Space still works");
  EXPECT_EQ(ShortcutProblem::make(controlOptionD, option, HotKeyError(-50)).message(),
            "Ctrl+Alt+D could not be turned on \u00B7 Alt+Space still works");
  // A plain runtime_error does not count as "in use", even with a number for its text.
  EXPECT_FALSE(ShortcutProblem::make(option, std::nullopt, std::runtime_error("-9878")).inUse);
}

class ShortcutAtLaunchTest : public ControllerFixture {};

TEST_F(ShortcutAtLaunchTest, AFailedLaunchRegistrationIsReportedAndTheStoredValueKept) {
  auto registrar = std::make_shared<testing::ScriptedShortcutRegistrar>();
  registrar->failure = HotKeyError::kExists;
  auto controller = makeController();
  // Set before `start`, because the launch registration runs inside it and has to meet the
  // scripted failure.
  controller->services().shortcutRegistrar = registrar;
  controller->start(nullptr);
  ASSERT_TRUE(controller->shortcutProblem());
  EXPECT_EQ(*controller->shortcutProblem(),
            (ShortcutProblem{Shortcut::defaultShortcut(), std::nullopt, true}));
  EXPECT_EQ(controller->status(), "Ctrl+Alt+Space is in use by another app");

  // A later attempt that succeeds clears the problem. The list then holds one shortcut after two
  // attempts, so the registrar notes only those that went through.
  registrar->failure.reset();
  controller->globalShortcut().registerAtLaunch();
  EXPECT_FALSE(controller->shortcutProblem());
  EXPECT_EQ(registrar->registered, std::vector<Shortcut>{Shortcut::defaultShortcut()});
  EXPECT_EQ(controller->status(), "Ctrl+Alt+Space is in use by another app") << "the status is left as it is";
}

TEST(ShortcutTest, AKeyEventMakesAShortcutOnlyWithCtrlAltOrSuper) {
  using namespace key_modifiers;
  struct Case {
    std::uint32_t flags, keysym;
    std::optional<Shortcut> made;
  };
  // Modifier bits add up: 0x1000 Control, 0x800 Alt, 0x200 Shift and 0x100 Super make 0x1B00. A
  // key outside the table is its key symbol with the top bit set, which keeps it apart from the
  // small table codes: 0x21 becomes 0x80000021 and 0x1000442 becomes 0x81000442. Shift alone is
  // not enough to make a shortcut, and neither is a modifier key pressed as the main key.
  const Case cases[] = {
      {kShift, XK_space, std::nullopt},
      {0, XK_d, std::nullopt},
      {kControl | kOption, XK_d, Shortcut{2, 0x1800, "\u2303\u2325D"}},
      {kCommand | kShift | kOption | kControl, XK_F18, Shortcut{79, 0x1B00, "\u2303\u2325\u21E7\u2318F18"}},
      {kOption, XK_space, Shortcut{49, 0x800, "\u2325Space"}},
      {kControl | kOption, XK_space, Shortcut::defaultShortcut()},
      // Keys outside the table are stored as the key symbol the X server reports, so a
      // key of any layout names itself and no US layout is assumed behind it.
      {kControl | kShift, XK_exclam, Shortcut{0x80000021, 0x1200, "\u2303\u21E7!"}},
      {kControl, XK_odiaeresis, Shortcut{0x800000F6, 0x1000, "\u2303\u00D6"}},
      {kOption, XK_less, Shortcut{0x8000003C, 0x800, "\u2325<"}},
      {kOption, XK_greater, Shortcut{0x8000003E, 0x800, "\u2325>"}},
      {kCommand, 0x1000442, Shortcut{0x81000442, 0x100, "\u2318\u0422"}},  // Cyrillic te
      {kControl, XK_dead_circumflex, Shortcut{0x8000FE52, 0x1000, "\u2303dead_circumflex"}},
      {kControl, XK_Shift_L, std::nullopt},
      {kControl, 0, std::nullopt},
      {kCommand, XK_K, Shortcut{40, 0x100, "\u2318K"}},
      {kControl, XK_Multi_key, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Shortcut::from({c.flags, c.keysym}), c.made) << std::hex << c.keysym;
}

// Runs the whole way a saved shortcut takes: captured, written as JSON, read back and turned into
// a combination to grab.
TEST(ShortcutTest, AStoredShortcutIsGrabbedByTheKeySymbolItWasCapturedWith) {
  struct Case {
    std::uint32_t keysym;
    std::uint32_t grabbed;
  };
  // The capital D comes back as XK_d because it passes through the table, which has one code for
  // the key in either case. The symbols outside the table come back unchanged.
  const Case cases[] = {{XK_D, XK_d},
                        {XK_odiaeresis, XK_odiaeresis},
                        {XK_less, XK_less},
                        {XK_space, XK_space},
                        {0x1000442, 0x1000442}};
  for (const auto& c : cases) {
    const auto shortcut = Shortcut::from({key_modifiers::kControl, c.keysym});
    // Has to be an ASSERT: the next line dereferences the optional.
    ASSERT_TRUE(shortcut) << std::hex << c.keysym;
    const auto stored = Shortcut::fromJSON(shortcut->json());
    ASSERT_EQ(stored, shortcut);
    const auto combination = shortcut_keys::combination(*stored);
    ASSERT_TRUE(combination);
    EXPECT_EQ(combination->keysym, c.grabbed) << std::hex << c.keysym;
  }
}

TEST(ShortcutTest, QtKeyEventsAreReadWithOrWithoutTheirKeySymbol) {
  testing::ensureQtApplication();
  // On X11 the event carries the key symbol of the key pressed.
  const QKeyEvent native(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier, 40, XK_d, 0);
  // The event's scan code, 40, happens to be the table's code for K. Getting 2, the code for D,
  // shows that the key is read from the key symbol and not from the scan code.
  EXPECT_EQ(Shortcut::from(shortcutKeyEvent(native)), (Shortcut{2, 0x1800, "\u2303\u2325D"}));
  // Off screen it does not; the Qt key stands in.
  const QKeyEvent bare(QEvent::KeyPress, Qt::Key_F18, Qt::MetaModifier | Qt::ShiftModifier);
  // Qt's Meta is the Super key here: 0x100 with Shift's 0x200 makes 0x300.
  EXPECT_EQ(Shortcut::from(shortcutKeyEvent(bare)), (Shortcut{79, 0x300, "\u21E7\u2318F18"}));
  const QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Shortcut::from(shortcutKeyEvent(space)), Shortcut::defaultShortcut());
}

TEST(ShortcutTest, LabelsReadWithTheDesktopsWords) {
  EXPECT_EQ(Shortcut::defaultShortcut().displayLabel(), "Ctrl+Alt+Space");
  EXPECT_EQ((Shortcut{49, 0x800, "\u2325Space"}.displayLabel()), "Alt+Space");
  EXPECT_EQ((Shortcut{79, 0x1B00, "\u2303\u2325\u21E7\u2318F18"}.displayLabel()), "Ctrl+Alt+Shift+Super+F18");
  // Without modifiers the label is the key's name alone, with no "+" before it.
  EXPECT_EQ((Shortcut{40, 0, "K"}.displayLabel()), "K");
}

// A controller that has launched with the default shortcut working. What it registers and saves
// afterwards is recorded here, and saving does not reach the settings.
class ChangeShortcutTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    controller = makeController();
    controller->services().shortcutRegistrar = registrar;
    controller->services().saveShortcut = [this](const Shortcut& shortcut) { saved.push_back(shortcut); };
    controller->start(nullptr);
    // Forgets the launch registration, so that a test finds only what its own changes registered.
    registrar->registered.clear();
  }
  std::shared_ptr<testing::ScriptedShortcutRegistrar> registrar =
      std::make_shared<testing::ScriptedShortcutRegistrar>();
  std::unique_ptr<Controller> controller;
  std::vector<Shortcut> saved;
  const Shortcut controlOptionD{2, 0x1800, "\u2303\u2325D"};
  const Shortcut commandK{40, 0x100, "\u2318K"};
};

TEST_F(ChangeShortcutTest, ANewShortcutIsRegisteredSavedAndAnnounced) {
  controller->engine = std::make_shared<testing::SilentEngine>();
  controller->capturingShortcut.set(true);
  controller->globalShortcut().set(controlOptionD);
  EXPECT_EQ(registrar->registered, std::vector<Shortcut>{controlOptionD});
  EXPECT_EQ(controller->shortcut(), controlOptionD);
  EXPECT_EQ(saved, std::vector<Shortcut>{controlOptionD});
  EXPECT_FALSE(controller->capturingShortcut());
  // The ready text names the new shortcut, so it must be built after the change has been taken
  // over.
  EXPECT_EQ(controller->status(), "Ready \u00B7 Ctrl+Alt+D to dictate");
}

// Two failures in a row: the shortcut reported as kept must still be the default one, not the
// Super+K that failed just before.
TEST_F(ChangeShortcutTest, FailedChangesKeepTheWorkingShortcut) {
  controller->capturingShortcut.set(true);
  registrar->failure = HotKeyError::kExists;
  controller->globalShortcut().set(commandK);
  controller->globalShortcut().set(controlOptionD);
  EXPECT_EQ(*controller->shortcutProblem(),
            (ShortcutProblem{controlOptionD, Shortcut::defaultShortcut(), true}));
  EXPECT_EQ(controller->status(), "Ctrl+Alt+D is in use by another app \u00B7 Ctrl+Alt+Space still works");
  EXPECT_EQ(controller->shortcut(), Shortcut::defaultShortcut());
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(controller->capturingShortcut()) << "the user may try another at once";

  // Choosing the working one again clears the problem without registering it twice.
  registrar->failure.reset();
  // The default was never given up, so `registered` stays empty below: choosing it only ends the
  // capture and drops the problem.
  controller->globalShortcut().set(Shortcut::defaultShortcut());
  EXPECT_FALSE(controller->shortcutProblem());
  EXPECT_FALSE(controller->capturingShortcut());
  EXPECT_TRUE(registrar->registered.empty());
}

// The counterpart of choosing a working shortcut again: the default is the current one here too,
// but the problem has no kept shortcut, so nothing is registered and the choice must go to the
// registrar.
TEST_F(ChangeShortcutTest, AShortcutThatFailedAtLaunchIsRetriedWhenChosenAgain) {
  // Set by hand, since the fixture's own launch succeeded.
  controller->shortcutProblem.set(ShortcutProblem{Shortcut::defaultShortcut(), std::nullopt, true});
  registrar->failure = -50;
  controller->globalShortcut().set(commandK);
  EXPECT_EQ(controller->shortcutProblem()->kept, std::nullopt) << "nothing works to keep";
  EXPECT_EQ(controller->status(), "Super+K could not be turned on");
  registrar->failure.reset();
  controller->globalShortcut().set(Shortcut::defaultShortcut());
  EXPECT_EQ(registrar->registered, std::vector<Shortcut>{Shortcut::defaultShortcut()});
  EXPECT_FALSE(controller->shortcutProblem());
}

TEST(ShortcutStorageTest, AShortcutThatCannotBeEncodedIsRemovedFromTheSettings) {
  // Comes before the settings are opened, so that the test writes to scratch folders and not to
  // the user's own.
  testing::useScratchUserFolders();
  overrideProcessArguments(std::vector<std::string>{"quedra"});
  auto& defaults = platform::UserDefaults::standard();
  defaults.setData("shortcut", Shortcut::defaultShortcut().json());
  // Its services are left as they are, so `saveShortcut` is the real one that writes the settings.
  Controller controller(nullptr, nullptr, nullptr);
  // The byte FF never occurs in UTF-8, so this label has no JSON form. The default stored above
  // must go too: left in place, it would come back at the next launch as if it had been chosen.
  controller.services().saveShortcut(Shortcut{2, 0x1800, "\xFF"});
  EXPECT_FALSE(defaults.data("shortcut"));
  controller.services().saveShortcut(Shortcut{2, 0x1800, "\u2303\u2325D"});
  EXPECT_EQ(defaults.data("shortcut"), R"({"key":2,"modifiers":6144,"label":"⌃⌥D"})");
  // The override outlives the test unless it is taken back.
  overrideProcessArguments(std::nullopt);
}

// A HotKey on a fake grabber, with its callbacks noted by name in the order they run. `grabber` is
// declared before `hotKey` because the latter is built from it.
class HotKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hotKey.useMainLoop(loop);
    hotKey.onPress = [this] { events.push_back("press"); };
    hotKey.onRelease = [this] { events.push_back("release"); };
    hotKey.onCancel = [this] { events.push_back("cancel"); };
  }
  std::shared_ptr<testing::FakeKeyGrabber> grabber = std::make_shared<testing::FakeKeyGrabber>();
  std::shared_ptr<testing::ManualMainLoop> loop = std::make_shared<testing::ManualMainLoop>();
  HotKey hotKey{grabber};
  std::vector<std::string> events;
};

TEST_F(HotKeyTest, TheNewShortcutIsGrabbedBeforeTheOldOneIsGivenBack) {
  hotKey.registerShortcut(Shortcut::defaultShortcut());
  ASSERT_EQ(grabber->grabs.size(), 1u);
  EXPECT_EQ(grabber->grabs.begin()->second,
            (platform::desktop::KeyCombination{XK_space, platform::desktop::modifier_mask::kControl |
                                                             platform::desktop::modifier_mask::kAlt}));
  hotKey.registerShortcut(Shortcut::defaultShortcut());
  // Tokens are handed out per grab, so an unchanged `nextToken` shows that no second grab was
  // made.
  EXPECT_EQ(grabber->nextToken, 1) << "the combination held is kept";

  // Another program holds Ctrl+Alt+D. As the new combination is tried first, its failure leaves
  // the Space grab untouched; giving the old one back first would leave the user with no shortcut.
  grabber->takenElsewhere.insert(
      {XK_d, platform::desktop::modifier_mask::kControl | platform::desktop::modifier_mask::kAlt});
  try {
    hotKey.registerShortcut(Shortcut{2, 0x1800, "\u2303\u2325D"});
    FAIL() << "a taken combination must fail";
  } catch (const HotKeyError& error) {
    EXPECT_EQ(error.code(), HotKeyError::kExists);
    EXPECT_STREQ(error.what(), "That shortcut is unavailable. Try another combination.");
  }
  EXPECT_TRUE(grabber->isGrabbed(XK_space)) << "the working shortcut stays";
  // 200 is neither in the table nor marked with the top bit as a key symbol, so there is nothing
  // to grab.
  EXPECT_THROW(hotKey.registerShortcut(Shortcut{200, 0x800, "\u2325?"}), HotKeyError)
      << "no key for the code";

  hotKey.registerShortcut(Shortcut{40, 0x100, "\u2318K"});
  // Once the new grab holds, the old one is given back, and the first entry in `grabs` is Super+K.
  EXPECT_FALSE(grabber->isGrabbed(XK_space));
  EXPECT_EQ(grabber->grabs.begin()->second,
            (platform::desktop::KeyCombination{XK_k, platform::desktop::modifier_mask::kSuper}));
  grabber->reachable = false;
  try {
    hotKey.registerShortcut(Shortcut::defaultShortcut());
  } catch (const HotKeyError& error) {
    // An unreachable grabber has a code of its own, so it is not reported as a shortcut in use
    // elsewhere.
    EXPECT_EQ(error.code(), HotKeyError::kInvalid);
  }
}

TEST_F(HotKeyTest, EventsReachTheCallbacksOnTheMainLoopInOrder) {
  hotKey.registerShortcut(Shortcut::defaultShortcut());
  grabber->send(XK_space, true);
  grabber->send(XK_space, false);
  grabber->send(XK_Escape, true);  // not taken: nothing arrives
  EXPECT_TRUE(events.empty()) << "never inside the grabber's handler";
  loop->runPending();
  EXPECT_EQ(events, (std::vector<std::string>{"press", "release"}));

  events.clear();
  hotKey.setCancellationEnabled(true);
  // Enabling twice must not grab Escape twice: two grabs in all, Space and Escape.
  hotKey.setCancellationEnabled(true);
  EXPECT_EQ(grabber->grabs.size(), 2u);
  grabber->send(XK_Escape, true);
  // Kept now, because the token can no longer be looked up once Escape is given back.
  const int escape = grabber->tokenOf(XK_Escape);
  EXPECT_TRUE(grabber->grabs.at(escape).anyModifiers) << "the shortcut's modifiers may still be down";
  hotKey.setCancellationEnabled(false);
  EXPECT_FALSE(grabber->isGrabbed(XK_Escape));
  // Goes straight to the handler with the old token, as an event already on its way would. It must
  // be ignored.
  grabber->handler(escape, false);  // its release after it was given back
  loop->runPending();
  // The Escape press was queued before cancellation was turned off and still arrives: turning it
  // off stops later presses, not one already made.
  EXPECT_EQ(events, std::vector<std::string>{"cancel"}) << "releasing Escape calls nothing";
}

// Destroying a HotKey has to undo its grabs and also disarm the events it has already queued on
// the loop, which outlives it.
TEST_F(HotKeyTest, TeardownGivesEverythingBackAndQueuedEventsCallNothing) {
  int ungrabbed = 0;
  {
    HotKey scoped(grabber);
    scoped.useMainLoop(loop);
    // Captures the fixture, not `scoped`, so a callback that ran too late would show up in
    // `events`.
    scoped.onPress = [this] { events.push_back("press"); };
    scoped.registerShortcut(Shortcut::defaultShortcut());
    scoped.setCancellationEnabled(true);
    grabber->send(XK_space, true);
    // Read before the scope closes, so that the difference below counts only what the destructor
    // gives back: Space and Escape.
    ungrabbed = grabber->ungrabs;
  }
  EXPECT_EQ(grabber->ungrabs - ungrabbed, 2);
  // The queued press runs only now, with its HotKey gone, and must find that out without touching
  // it.
  loop->runPending();
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace quedra
