/*
 * Checks how a HomeState turns its plain fields into what the Home page says: a readiness line and
 * its typed form, a setup checklist, and a notice after a failed model switch. The first four
 * tests fill HomeState values by hand, mostly from tables where a row gives the inputs and the
 * expected result. The last test goes the other way: it sets values on a Controller built by the
 * fixture and asks for homeState() again after the changes, because a snapshot is held by value
 * and does not follow the controller.
 */
#include <gtest/gtest.h>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/HomeState.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"

namespace quedra {
namespace {

using testing::ControllerFixture;
using Phase = Controller::Phase;
using testing::SilentEngine;

TEST(HomeStateTest, ReadinessTakesTheFirstLineThatApplies) {
  // The microphone is left at its default here, and the plain Ready line is still expected, so an
  // untouched value must not hold dictation back.
  HomeState ready;
  ready.model = HomeState::Loaded{"parakeet-tdt-0.6b-v3"};
  ready.shortcut = "\u2325Space";
  // Six copies of the ready state, so a line that differs below can only come from the fields set
  // on that copy.
  HomeState loading = ready, none = ready, denied = ready, problem = ready, other = ready, away = ready;
  // Two obstacles at once: the expected line speaks of loading, so the model is judged before the
  // microphone.
  loading.model = HomeState::Loading{"openai_whisper-large-v3-v20240930_turbo", 0.5};
  loading.microphone = MicrophoneAccess::denied;
  none.model = HomeState::NoModel{};
  // Again two obstacles: the expected line is about the microphone, and the shortcut text has to
  // wait until access is allowed.
  denied.microphone = MicrophoneAccess::denied;
  denied.shortcutProblem = "\u2325Space is in use by another app";
  problem.shortcutProblem = "\u2325Space is in use by another app";
  // An id without a display name is shown as it stands, whereas parakeet-tdt-0.6b-v3 becomes
  // Parakeet v3.
  other.model = HomeState::Loaded{"my-own-model"};
  away.microphone = MicrophoneAccess::unavailable;
  EXPECT_EQ(ready.readinessLine(), "Ready \u00B7 Parakeet v3 \u00B7 \u2325Space to dictate");
  // The fraction 0.5 is not part of the line; the typed form in the next test carries it.
  EXPECT_EQ(loading.readinessLine(), "Preparing Large v3 Turbo\u2026");
  EXPECT_EQ(none.readinessLine(), "No model loaded \u00B7 choose one on Models");
  EXPECT_EQ(denied.readinessLine(), "Microphone access is off \u00B7 allow it below");
  EXPECT_EQ(problem.readinessLine(), "\u2325Space is in use by another app");
  EXPECT_EQ(other.readinessLine(), "Ready \u00B7 my-own-model \u00B7 \u2325Space to dictate");
  EXPECT_EQ(away.readinessLine(),
            "The sound server is not answering \u00B7 dictation resumes once it is back");
}

// The model decides first, then the microphone, then the shortcut problem, and Ready is what
// remains. A rule added to readiness() has to take a place in this order, and a row with two
// obstacles is what proves the place.
TEST(HomeStateTest, TypedReadinessFollowsTheFirstRuleThatApplies) {
  using R = HomeState::Readiness;
  struct Case {
    // Printed when the row fails, since the loop itself does not tell which row it was.
    const char* name;
    HomeState::Model model;
    MicrophoneAccess microphone;
    // Goes into shortcutProblem; std::nullopt means that no problem was reported.
    std::optional<std::string> problem;
    R expected;
  };
  const HomeState::Model parakeet = HomeState::Loaded{"parakeet-tdt-0.6b-v3"};
  // Serves as input and as expected content, so the problem text must reach ShortcutUnavailable
  // unchanged.
  const std::string inUse = "Alt+Space is in use by another app";
  // The denied microphone with inUse must give MicrophoneOff, while the granted one with the same
  // inUse gives ShortcutUnavailable. A microphone that was not asked for yet counts like a granted
  // one.
  const Case cases[] = {
      {"ready", parakeet, MicrophoneAccess::granted, std::nullopt,
       HomeState::Ready{"Parakeet v3", "Alt+Space"}},
      {"not asked is still ready", parakeet, MicrophoneAccess::notAsked, std::nullopt,
       HomeState::Ready{"Parakeet v3", "Alt+Space"}},
      {"denied microphone", parakeet, MicrophoneAccess::denied, std::nullopt, HomeState::MicrophoneOff{}},
      {"microphone before shortcut", parakeet, MicrophoneAccess::denied, inUse, HomeState::MicrophoneOff{}},
      {"shortcut problem", parakeet, MicrophoneAccess::granted, inUse, HomeState::ShortcutUnavailable{inUse}},
      {"no sound server is no refusal", parakeet, MicrophoneAccess::unavailable, std::nullopt,
       HomeState::SoundServerAway{}},
      {"sound server before shortcut", parakeet, MicrophoneAccess::unavailable, inUse,
       HomeState::SoundServerAway{}},
      {"loading ignores the rest", HomeState::Loading{"parakeet-tdt-0.6b-v3", 0.4}, MicrophoneAccess::denied,
       inUse, HomeState::Preparing{"Parakeet v3", 0.4}},
      {"loading without fraction", HomeState::Loading{"parakeet-tdt-0.6b-v3", std::nullopt},
       MicrophoneAccess::granted, std::nullopt, HomeState::Preparing{"Parakeet v3", std::nullopt}},
      {"no model ignores the rest", HomeState::NoModel{}, MicrophoneAccess::denied, inUse,
       HomeState::NoModelLoaded{}},
  };
  for (const auto& c : cases) {
    // A new state for each row, so nothing set for one row can reach the next.
    HomeState state;
    state.model = c.model;
    state.microphone = c.microphone;
    state.shortcutProblem = c.problem;
    state.shortcut = "Alt+Space";
    EXPECT_EQ(state.readiness(), c.expected) << c.name;
  }
}

TEST(HomeStateTest, ChecklistItemsAndWhenTheChecklistShows) {
  HomeState done;
  done.microphone = MicrophoneAccess::granted;
  done.accessibilityTrusted = true;
  done.model = HomeState::Loaded{"parakeet-tdt-0.6b-v3"};
  done.newestTranscript = "hello";
  // With each item done the checklist is hidden; the loop further down shows that a single open
  // item brings it back.
  for (auto item : HomeState::kItems) EXPECT_TRUE(done.isDone(item));
  EXPECT_FALSE(done.showsChecklist());

  struct Case {
    // The one item that undo must open again.
    HomeState::Item item;
    // A plain function pointer is enough because the lambdas capture nothing; one that captures
    // would not convert to it.
    void (*undo)(HomeState&);
  };
  // Microphone and model have two rows each, because there are two ways not to be done: notAsked
  // counts as open just like denied, and a model at 0.5 just like no model.
  const Case cases[] = {
      {HomeState::Item::microphone, [](HomeState& s) { s.microphone = MicrophoneAccess::notAsked; }},
      {HomeState::Item::microphone, [](HomeState& s) { s.microphone = MicrophoneAccess::denied; }},
      {HomeState::Item::accessibility, [](HomeState& s) { s.accessibilityTrusted = false; }},
      {HomeState::Item::model,
       [](HomeState& s) {
         s.model = HomeState::Loading{"parakeet-tdt-0.6b-v3", 0.5};
       }},
      {HomeState::Item::model, [](HomeState& s) { s.model = HomeState::NoModel{}; }},
      {HomeState::Item::firstDictation, [](HomeState& s) { s.newestTranscript.reset(); }},
  };
  for (const auto& c : cases) {
    HomeState state = done;
    c.undo(state);
    // The right side is false for the row's own item and true for the others. The accessibility
    // row thus checks that accessibility opens and also that microphone, model and firstDictation
    // stay done.
    for (auto item : HomeState::kItems) EXPECT_EQ(state.isDone(item), item != c.item);
    EXPECT_TRUE(state.showsChecklist());
  }
  EXPECT_EQ(itemTitle(HomeState::Item::accessibility), "Keystrokes for automatic paste");
  // Done once a model is loaded: a model on disk that nobody chose is not "downloaded" to the user.
  EXPECT_EQ(itemTitle(HomeState::Item::model), "Model chosen");
}

// After a failed switch Home says which model failed and which one dictates instead.
TEST(HomeStateTest, AFailedSwitchIsToldWhileThePreviousModelIsBack) {
  const std::string turbo = "openai_whisper-large-v3-v20240930_turbo";
  const std::string parakeet = "parakeet-tdt-0.6b-v3";
  struct Case {
    const char* name;
    // Id of the model whose switch failed; the next field is what the state holds after that.
    std::optional<std::string> failed;
    HomeState::Model model;
    std::optional<std::string> notice;
  };
  // A notice needs a failed model and a different one that is loaded or loading. With turbo
  // failed, a loaded parakeet is "in use again" and a loading one is being brought back, while
  // turbo loading again is a retry and gives no notice.
  const Case cases[] = {
      {"no failure", std::nullopt, HomeState::Loaded{parakeet}, std::nullopt},
      {"the previous model is back", turbo, HomeState::Loaded{parakeet},
       "Large v3 Turbo could not be loaded \u00B7 Parakeet v3 is in use again"},
      {"the previous model is coming back", turbo, HomeState::Loading{parakeet, 0.5},
       "Large v3 Turbo could not be loaded \u00B7 bringing back Parakeet v3"},
      {"no model to come back", turbo, HomeState::NoModel{}, std::nullopt},
      {"the failed model loading again", turbo, HomeState::Loading{turbo, std::nullopt}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HomeState state;
    state.failedModel = c.failed;
    state.model = c.model;
    EXPECT_EQ(state.switchNotice(), c.notice);
  }
}

class HomeSnapshotTest : public ControllerFixture {};

TEST_F(HomeSnapshotTest, SnapshotReflectsTheControllerAtTheMoment) {
  auto controller = makeController();
  controller->services().releaseNotes = ReleaseNotes::parse("0.1.0", "- Faster start");
  HomeState state = controller->homeState();
  // The alternative is wrapped in HomeState::Model so that both sides of the comparison have the
  // same type.
  EXPECT_EQ(state.model, HomeState::Model(HomeState::NoModel{}));
  EXPECT_EQ(state.shortcut, "Ctrl+Alt+Space");
  EXPECT_FALSE(state.newestTranscript);
  EXPECT_EQ(state.whatsNew, controller->services().releaseNotes);

  // The engine and the loaded id are both put in by hand, which gives the controller a loaded
  // model without running a load.
  controller->engine = std::make_shared<SilentEngine>();
  controller->loadedModel.set("parakeet-tdt-0.6b-v3");
  EXPECT_EQ(controller->homeState().model, HomeState::Model(HomeState::Loaded{"parakeet-tdt-0.6b-v3"}));

  // While another model loads, the snapshot names the one being loaded.
  controller->model.set("openai_whisper-large-v3-v20240930_turbo");
  controller->loadProgress.set(0.25);
  // The engine and the loaded id from above are still in place, so the loading phase has to win
  // over them. The id then comes from model and the 0.25 from loadProgress.
  controller->phase.set(Phase::loading);
  EXPECT_EQ(controller->homeState().model,
            HomeState::Model(HomeState::Loading{"openai_whisper-large-v3-v20240930_turbo", 0.25}));

  // The controller keeps the problem as a value with the shortcut in it; the snapshot is expected
  // to hold finished words, with the default shortcut spelled Ctrl+Alt+Space.
  controller->shortcutProblem.set(ShortcutProblem{Shortcut::defaultShortcut(), std::nullopt, false});
  HistoryEntry entry;
  entry.text = "newest words";
  controller->history().record(entry);
  controller->launchAtLogin.set(LaunchAtLoginState::needsApproval);
  controller->launchAtLoginMessage.set("Could not change start at login: no");
  // The snapshot has to be taken again, as state still holds the values from the start of the
  // test.
  state = controller->homeState();
  EXPECT_EQ(state.shortcutProblem, "Ctrl+Alt+Space could not be turned on");
  EXPECT_EQ(state.newestTranscript, "newest words");
  EXPECT_EQ(state.launchAtLogin, LaunchAtLoginState::needsApproval);
  EXPECT_EQ(state.launchAtLoginMessage, "Could not change start at login: no");
  controller->shortcutProblem.set(std::nullopt);
  EXPECT_FALSE(controller->homeState().shortcutProblem);
}

}  // namespace
}  // namespace quedra
