/*
 * Checks what the controller reads from the user defaults, what it writes back, and what it
 * announces to observers. Most tests prepare the defaults first and build the controller
 * afterwards, because the settings are read during construction; windows and the status item
 * appear only with start(). One test builds it under the self-test switch and checks that the
 * user's settings are neither used nor changed. The rest cover the observables and the side
 * effects attached to them.
 */
#include <gtest/gtest.h>

#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/DictationPreview.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/controller/StatusMenu.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/TypingSpeedPreference.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "Quedra/system/ProcessArguments.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"

namespace quedra {
namespace {

using testing::ControllerFixture;
using Phase = Controller::Phase;

// A class of its own gives the tests their suite name; everything they use comes from the fixture.
class ControllerTest : public ControllerFixture {};

TEST_F(ControllerTest, EmptyDefaultsGiveTheDocumentedStartAndOpenTheMainWindow) {
  auto controller = makeController();
  EXPECT_EQ(controller->phase(), Phase::idle);
  EXPECT_EQ(controller->status(), "Choose a model to get started");
  EXPECT_EQ(controller->shortcut(), (Shortcut{49, 0x1800, "\u2303\u2325Space"}));
  EXPECT_EQ(controller->model(), "parakeet-tdt-0.6b-v3");
  EXPECT_EQ(controller->language(), "en");
  EXPECT_TRUE(controller->autoPaste());
  EXPECT_FALSE(controller->preview().isEnabled());
  EXPECT_EQ(controller->services().presentation, WindowPresentation::activating);
  // Building the controller opens nothing; the window and the status item come with start().
  EXPECT_EQ(ui->mainWindowsMade, 0);

  controller->start(nullptr);
  EXPECT_EQ(ui->mainWindowsMade, 1) << "a first launch opens the main window";
  ASSERT_NE(ui->statusItem, nullptr);
  // The status item must hold the very menu that the controller builds, not a copy.
  EXPECT_EQ(ui->statusItem->menu, controller->statusMenu().menu());
  // Nothing was written back.
  auto& defaults = platform::UserDefaults::standard();
  // Defaults that apply because nothing is stored must not be saved, or a later start would take
  // them for the user's own settings.
  EXPECT_FALSE(defaults.value("shortcut") || defaults.value("model") || defaults.value("language"));
}

TEST_F(ControllerTest, UnreadableStoredValuesFallBackAndStayUntouched) {
  auto& defaults = platform::UserDefaults::standard();
  // The modifiers are text here, while a Shortcut holds them as a number. The value is data but
  // cannot be read as a shortcut, so the default shortcut applies.
  defaults.setData("shortcut", R"({"key":40,"modifiers":"cmd","label":"⌘K"})");
  defaults.set("autoPaste", "yes");
  // A readable setting next to the broken ones still takes effect.
  defaults.set("livePreviewSpike", true);
  auto controller = makeController();
  EXPECT_EQ(controller->shortcut(), Shortcut::defaultShortcut());
  EXPECT_TRUE(controller->autoPaste());
  EXPECT_TRUE(controller->preview().isEnabled());
  // Falling back happens in memory only. The stored text must remain exactly as it was.
  EXPECT_EQ(defaults.data("shortcut"), R"({"key":40,"modifiers":"cmd","label":"⌘K"})");
  EXPECT_EQ(defaults.string("autoPaste"), "yes");
}

TEST_F(ControllerTest, StoredSettingsAreRead) {
  auto& defaults = platform::UserDefaults::standard();
  // Written with the shortcut's own json(), so this also checks that writing and reading agree.
  defaults.setData("shortcut", Shortcut{2, 0x1800, "\u2303\u2325D"}.json());
  defaults.set("language", "de");
  defaults.set("autoPaste", false);
  auto controller = makeController();
  EXPECT_EQ(controller->shortcut(), (Shortcut{2, 0x1800, "\u2303\u2325D"}));
  EXPECT_EQ(controller->language(), "de");
  EXPECT_FALSE(controller->autoPaste());
}

// The unknown name is neither replaced nor dropped. The main window opens as it does on a first
// launch, while a supported stored model, in the next test, keeps it closed.
TEST_F(ControllerTest, AStoredModelOutsideTheLineupIsKeptAndOpensTheMainWindow) {
  platform::UserDefaults::standard().set("model", "openai_whisper-tiny.en");
  auto controller = startedController();
  EXPECT_EQ(controller->model(), "openai_whisper-tiny.en");
  EXPECT_EQ(ui->mainWindowsMade, 1);
}

TEST_F(ControllerTest, AStoredSupportedModelDoesNotOpenTheMainWindow) {
  platform::UserDefaults::standard().set("model", "parakeet-tdt-0.6b-v3");
  auto controller = startedController();
  EXPECT_EQ(ui->mainWindowsMade, 0);
}

TEST_F(ControllerTest, SelfTestSwitchKeepsAwayFromTheUsersState) {
  // Has to come before the controller is built, since the switch decides which services and stores
  // it creates.
  overrideProcessArguments(std::vector<std::string>{"quedra", "--eval-transcribe", "--self-test"});
  platform::UserDefaults::standard().set("livePreviewSpike", true);
  // A device that would be chosen if the user's defaults were read; the expectation of the system
  // default below depends on it.
  platform::UserDefaults::standard().set("microphone", platform::DefaultsDictionary{{"uniqueID", "usb-1"}});
  Controller controller(nullptr, nullptr, nullptr);
  EXPECT_EQ(controller.services().presentation, WindowPresentation::orderingOnly);
  EXPECT_FALSE(controller.preview().isEnabled());
  EXPECT_EQ(controller.services().launchAtLoginService->status(), LaunchAtLoginStatus::notRegistered);
  // The status alone would not prove much, since a real service may also be unregistered. The cast
  // shows that the in-memory one is in use.
  EXPECT_NE(dynamic_cast<InMemoryLoginItem*>(controller.services().launchAtLoginService.get()), nullptr);
  EXPECT_TRUE(controller.microphones().preference().choice().isSystemDefault());
  EXPECT_NE(dynamic_cast<InMemoryHistoryStorage*>(&controller.history().storage()), nullptr);
  EXPECT_NE(dynamic_cast<InMemoryStatsStorage*>(&controller.stats().storage()), nullptr);
  // Stored only after the controller exists, and then in both directions: the 90 must not reach
  // the controller, and its 120 must not reach the defaults.
  platform::UserDefaults::standard().set("statsTypingSpeed", 90);
  EXPECT_EQ(controller.typingSpeed().wordsPerMinute(), 40);
  controller.typingSpeed().setWordsPerMinute(120);
  EXPECT_EQ(platform::UserDefaults::standard().integer("statsTypingSpeed"), 90) << "nothing written";
  controller.services().saveShortcut(Shortcut{2, 0x100, "\u2318D"});
  // Saving a shortcut is a call that must do nothing to the user's defaults in this mode.
  EXPECT_FALSE(platform::UserDefaults::standard().value("shortcut"));
}

TEST_F(ControllerTest, StoresAndPreferencesComeFromTheUsersSettings) {
  // Beyond the upper limit; the speed is read as 200 instead of falling back to 40.
  platform::UserDefaults::standard().set("statsTypingSpeed", 500);
  auto controller = makeController();
  EXPECT_EQ(controller->typingSpeed().wordsPerMinute(), 200);
  ASSERT_NE(controller->vocabulary(), nullptr);
  // A store that loads nothing and whose save functions do nothing, so the test leaves no
  // vocabulary behind.
  auto scratch = std::make_shared<VocabularyStore>(
      VocabularyStore::Dependencies{[] { return std::optional<std::string>(); }, [](const std::string&) {},
                                    [](const auto&) {}, VocabularyRuleTable::shared()});
  int announcements = 0;
  controller->changed.connect([&] { ++announcements; });
  // Swapping the store is announced through the controller's own signal, exactly once, so that
  // views holding the old store can fetch the new one.
  controller->replaceVocabulary(scratch);
  EXPECT_EQ(controller->vocabulary(), scratch);
  EXPECT_EQ(announcements, 1);
}

// Assigning the observable is enough to save the setting; there is no separate save call.
TEST_F(ControllerTest, ObserversWriteLanguageAndAutomaticPaste) {
  auto controller = makeController();
  controller->language.set("fr");
  controller->autoPaste.set(false);
  EXPECT_EQ(platform::UserDefaults::standard().string("language"), "fr");
  EXPECT_EQ(platform::UserDefaults::standard().boolean("autoPaste"), false);
}

// A refit is queued on the loop when the old or the new text is non-empty. Empty to empty queues
// none, empty to hello one, and hello to empty another, which makes two.
TEST_F(ControllerTest, PreviewTextRefitsTheOverlayOnlyAroundNonEmptyText) {
  auto controller = makeController();
  controller->previewText.set("");
  EXPECT_EQ(loop->pendingCount(), 0u);
  controller->previewText.set("hello");
  controller->previewText.set("");
  EXPECT_EQ(loop->pendingCount(), 2u);
}

TEST_F(ControllerTest, ObservablesAnnounceEveryAssignmentAndGiveTheCurrentValueOnSubscription) {
  auto controller = makeController();
  std::vector<std::string> heard;
  int objectChanges = 0;
  controller->changed.connect([&] { ++objectChanges; });
  controller->status.subscribe([&](const std::string& text) { heard.push_back(text); });
  controller->status.set("Ready");
  controller->status.set("Ready");
  // Three values are heard: the current one on subscribing, then Ready twice, because an equal
  // value is announced again. The general signal has no first call, hence two changes.
  EXPECT_EQ(heard, (std::vector<std::string>{"Choose a model to get started", "Ready", "Ready"}));
  EXPECT_EQ(objectChanges, 2);
}

// Cleaning up has to be harmless when nothing was recorded, since there is no file to remove.
TEST_F(ControllerTest, CleanRecordingWithoutARecordingOnlyClearsThePreview) {
  auto controller = makeController();
  controller->previewText.set("words");
  controller->dictation().cleanRecording();
  EXPECT_EQ(controller->previewText(), "");
  EXPECT_FALSE(controller->dictation().recordingURL());
}

}  // namespace
}  // namespace quedra
