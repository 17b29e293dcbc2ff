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
  HomeState ready;
  ready.model = HomeState::Loaded{"parakeet-tdt-0.6b-v3"};
  ready.shortcut = "\u2325Space";
  HomeState loading = ready, none = ready, denied = ready, problem = ready, other = ready;
  loading.model = HomeState::Loading{"openai_whisper-large-v3-v20240930_turbo", 0.5};
  loading.microphone = MicrophoneAccess::denied;
  none.model = HomeState::NoModel{};
  denied.microphone = MicrophoneAccess::denied;
  denied.shortcutProblem = "\u2325Space is in use by another app";
  problem.shortcutProblem = "\u2325Space is in use by another app";
  other.model = HomeState::Loaded{"my-own-model"};
  EXPECT_EQ(ready.readiness(), "Ready \u00B7 Parakeet v3 \u00B7 \u2325Space to dictate");
  EXPECT_EQ(loading.readiness(), "Preparing Large v3 Turbo\u2026");
  EXPECT_EQ(none.readiness(), "No model loaded \u00B7 choose one on Models");
  EXPECT_EQ(denied.readiness(), "Microphone access is off \u00B7 allow it below");
  EXPECT_EQ(problem.readiness(), "\u2325Space is in use by another app");
  EXPECT_EQ(other.readiness(), "Ready \u00B7 my-own-model \u00B7 \u2325Space to dictate");
}

class HomeSnapshotTest : public ControllerFixture {};

TEST_F(HomeSnapshotTest, SnapshotReflectsTheControllerAtTheMoment) {
  auto controller = makeController();
  controller->releaseNotes = ReleaseNotes::parse("0.1.0", "- Faster start");
  HomeState state = controller->homeState();
  EXPECT_EQ(state.model, HomeState::Model(HomeState::NoModel{}));
  EXPECT_EQ(state.shortcut, "Ctrl+Alt+Space");
  EXPECT_FALSE(state.newestTranscript);
  EXPECT_EQ(state.whatsNew, controller->releaseNotes);

  controller->engine = std::make_shared<SilentEngine>();
  controller->loadedModel.set("parakeet-tdt-0.6b-v3");
  EXPECT_EQ(controller->homeState().model, HomeState::Model(HomeState::Loaded{"parakeet-tdt-0.6b-v3"}));

  // While another model loads, the snapshot names the one being loaded.
  controller->model.set("openai_whisper-large-v3-v20240930_turbo");
  controller->loadProgress.set(0.25);
  controller->phase.set(Phase::loading);
  EXPECT_EQ(controller->homeState().model,
            HomeState::Model(HomeState::Loading{"openai_whisper-large-v3-v20240930_turbo", 0.25}));

  controller->shortcutProblem.set(ShortcutProblem{Shortcut::defaultShortcut(), std::nullopt, false});
  HistoryEntry entry;
  entry.text = "newest words";
  controller->history().record(entry);
  controller->launchAtLogin.set(LaunchAtLoginState::needsApproval);
  controller->launchAtLoginMessage.set("Could not change start at login: no");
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
