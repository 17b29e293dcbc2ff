// Loading the selected model from the controller: the refusals, progress while the
// loader works, the engine and saved choice on success, and the model used before a failed
// switch brought back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/HomeState.hpp"
#include "Quedra/controller/ModelLoading.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using Phase = Controller::Phase;

// Replaces the model loader with one that logs the id, sends the reports and a fraction, and then
// throws or returns the engine. The load itself waits in the background queue and its results wait
// on the loop, so a test decides when each part happens by running the two in turn.
class ModelLoadingTest : public testing::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    controller = makeController();
    // The members are read through this at the time of each load, so a test may change reports,
    // failure or failing between two loads.
    controller->services().modelLoader =
        [this](const std::string& id, std::function<void(const std::string&)> progress,
               std::function<void(double)> fraction) -> std::shared_ptr<TranscriptionEngine> {
      loads.push_back(id);
      for (const auto& report : reports) progress(report);
      // Sent before the possible throw, so a failed load has shown progress as well and must clear
      // it again.
      fraction(0.5);
      // With failing empty, each load throws while failure is set. With an id in it only that
      // model fails, which lets a switch fail and the return to the previous model succeed.
      if (failure && (failing.empty() || id == failing)) std::rethrow_exception(failure);
      return engine;
    };
    // The defaults are shared between tests, and loadTurboFrom() writes this key. A path left
    // behind would make the model look present in a test that never put it there.
    platform::UserDefaults::standard().remove("modelPath.openai_whisper-large-v3-v20240930_turbo");
  }

  std::unique_ptr<Controller> controller;
  std::shared_ptr<TranscriptionEngine> engine = std::make_shared<testing::SilentEngine>();
  // Ids in the order of the loads. Failed loads are in it too, since the id is added before the
  // throw.
  std::vector<std::string> loads;
  // The first text comes twice on purpose, to show that an unchanged status is not announced
  // again.
  std::vector<std::string> reports{"Preparing Parakeet\u2026 downloading if needed, then loading",
                                   "Preparing Parakeet\u2026 downloading if needed, then loading",
                                   "Loading Parakeet\u2026"};
  // Null lets loads succeed.
  std::exception_ptr failure;
  // The one model whose loads fail; every model's when empty.
  std::string failing;

  const std::string turbo = "openai_whisper-large-v3-v20240930_turbo";
  // Loads Turbo from a stand-in set in `folder`, which tells this computer has it.
  void loadTurboFrom(const std::filesystem::path& folder) {
    namespace whisper = platform::contract::whisper;
    namespace compiled = platform::contract::compiledModel;
    // Two files in each of three stage folders, six in all, make a complete set. A test can take
    // one stage away to make the set count as missing.
    for (const std::string_view stage : {whisper::melStage, whisper::encoderStage, whisper::decoderStage}) {
      std::filesystem::create_directories(folder / stage);
      for (const std::string_view file : {compiled::archive, compiled::description})
        std::ofstream(folder / stage / file) << "stand-in";
    }
    // The saved path is what leads the controller to the set; the key is the one SetUp removes.
    platform::UserDefaults::standard().set("modelPath." + turbo, folder.string());
    // Forgets the log and the failure of an earlier pass, since one test calls this twice. The
    // failing id can stay, as it has no effect while failure is null.
    loads.clear();
    failure = nullptr;
    controller->model.set(turbo);
    controller->models().load();
    // The order matters: the loader runs in the background job, and only then does the loop have
    // its results to deliver.
    background->runAll();
    loop->runPending();
  }
};

TEST_F(ModelLoadingTest, ASupportedModelLoadsWithProgressAndIsSaved) {
  // The spaces and the line break around the id must be trimmed, as the loader and the saved
  // choice are both expected to get the bare id.
  controller->model.set("  parakeet-tdt-0.6b-v3\n");
  controller->language.set("de");
  // The label stored here uses symbols, yet the Ready line must spell the keys as Alt+Shift+Space.
  controller->shortcut.set(Shortcut{49, 0xA00, "\u2325\u21E7Space"});
  std::vector<std::string> statuses;
  controller->status.subscribe([&](const std::string& text) { statuses.push_back(text); });
  // Drops whatever subscribing may have delivered at once, so the list holds only the texts of
  // this load.
  statuses.clear();

  controller->models().load();
  // Nothing has run in the background yet, so load() itself must set the phase and the first
  // status.
  EXPECT_EQ(controller->phase(), Phase::loading);
  EXPECT_EQ(controller->status(), "Preparing model\u2026 first use needs a download");
  controller->models().load();  // ignored while loading
  background->runAll();
  loop->runPending();
  EXPECT_EQ(loads, std::vector<std::string>{"parakeet-tdt-0.6b-v3"});
  // Three reports give two texts because the first is repeated; with the opening text and the
  // Ready line that makes four.
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"Preparing model\u2026 first use needs a download",
                                      "Preparing Parakeet\u2026 downloading if needed, then loading",
                                      "Loading Parakeet\u2026", "Ready \u00B7 Alt+Shift+Space to dictate"}))
      << "a repeated text changes nothing";
  EXPECT_EQ(controller->phase(), Phase::idle);
  EXPECT_EQ(controller->engine, engine);
  EXPECT_EQ(controller->loadedModel(), "parakeet-tdt-0.6b-v3");
  EXPECT_EQ(controller->loadProgress(), std::nullopt) << "a late fraction does not revive it";
  auto& defaults = platform::UserDefaults::standard();
  EXPECT_EQ(defaults.string("model"), "parakeet-tdt-0.6b-v3");
  EXPECT_EQ(defaults.string("language"), "de");
}

TEST_F(ModelLoadingTest, FractionsShowWhileLoading) {
  controller->models().load();
  std::optional<double> seen;
  controller->loadProgress.subscribe([&](const std::optional<double>& value) {
    // Progress is empty again when the load ends, so only real values are kept; otherwise the
    // final reset would wipe the 0.5.
    if (value) seen = value;
  });
  background->runAll();
  loop->runPending();
  EXPECT_EQ(seen, 0.5);
}

TEST_F(ModelLoadingTest, AFailedLoadLeavesNoEngine) {
  failure = std::make_exception_ptr(susurra::WhisperError::modelsUnavailable("Model folder is not set."));
  // An engine already in place lets the next check show that load() gives it up before the
  // background work begins, not when the failure arrives.
  controller->engine = engine;
  controller->models().load();
  EXPECT_EQ(controller->engine, nullptr) << "the previous engine goes first";
  background->runAll();
  loop->runPending();
  EXPECT_EQ(controller->status(), "Model failed: Model folder is not set.");
  EXPECT_EQ(controller->phase(), Phase::idle);
  EXPECT_EQ(controller->loadedModel(), "");
  EXPECT_EQ(controller->loadProgress(), std::nullopt);
  // The choice is saved on success only, so a model that failed to load does not become the saved
  // one.
  EXPECT_FALSE(platform::UserDefaults::standard().string("model"));
}

// The failure stays with the model it belongs to until the next load starts.
TEST_F(ModelLoadingTest, AFailureIsKeptForItsModelUntilTheNextLoad) {
  failure = std::make_exception_ptr(susurra::WhisperError::modelsUnavailable("Model folder is not set."));
  controller->model.set("parakeet-tdt-0.6b-v3");
  controller->models().load();
  background->runAll();
  loop->runPending();
  EXPECT_EQ(controller->loadFailure(),
            (ModelLoadFailure{"parakeet-tdt-0.6b-v3", "Model folder is not set."}));

  failure = nullptr;
  controller->models().load();
  // Checked before the background job runs, so the clearing belongs to the start of a load and not
  // to its success.
  EXPECT_EQ(controller->loadFailure(), std::nullopt) << "a retry clears it at once";
  background->runAll();
  loop->runPending();
  EXPECT_EQ(controller->loadFailure(), std::nullopt);
  EXPECT_EQ(controller->loadedModel(), "parakeet-tdt-0.6b-v3");
}

// With Whisper loaded, a switch to Parakeet fails: Whisper, still on this computer, is
// selected and loaded again and Home says so; the card keeps the failed switch. A model that
// is no longer on disk is not fetched again behind the user's back.
TEST_F(ModelLoadingTest, AFailedSwitchBringsThePreviousModelBackWhileItIsOnThisComputer) {
  namespace whisper = platform::contract::whisper;
  const std::string parakeet = "parakeet-tdt-0.6b-v3";
  const std::string reason =
      "Failed to convert parakeet-tdt-0.6b-v3: the converter was stopped by the system";
  for (const bool onDisk : {true, false}) {
    SCOPED_TRACE(onDisk ? "on disk" : "removed");
    const testing_support::TemporaryDirectory set;
    loadTurboFrom(set.path());
    // Without this first load there would be no previous model to bring back, and the checks below
    // would mean nothing.
    ASSERT_EQ(controller->loadedModel(), turbo);

    // One stage goes while the saved path stays. A path alone must not count as having the model;
    // the set has to be complete.
    if (!onDisk) std::filesystem::remove_all(set.path() / whisper::encoderStage);
    failure = std::make_exception_ptr(susurra::WhisperError::modelsUnavailable(reason));
    failing = parakeet;
    controller->model.set(parakeet);
    controller->models().load();
    background->runAll();
    loop->runPending();  // the switch fails and, where it can, the previous model loads again
    // The first round fails the switch and may queue the return load; this second round carries
    // that load out.
    background->runAll();
    loop->runPending();

    // The failure remains that of the switch, even in the pass where a later load has succeeded.
    EXPECT_EQ(controller->loadFailure(), (ModelLoadFailure{parakeet, reason, false}));
    EXPECT_EQ(controller->phase(), Phase::idle);
    if (onDisk) {
      // Turbo from the preparation, parakeet for the failed switch, then turbo again for the
      // return.
      EXPECT_EQ(loads, (std::vector<std::string>{turbo, parakeet, turbo}));
      EXPECT_EQ(controller->model(), turbo);
      EXPECT_EQ(controller->loadedModel(), turbo);
      EXPECT_EQ(controller->engine, engine);
      EXPECT_EQ(platform::UserDefaults::standard().string("model"), turbo);
      EXPECT_EQ(controller->homeState().switchNotice(),
                "Parakeet v3 could not be loaded \u00B7 Large v3 Turbo is in use again");
      // Searching backwards from position 0 can match only at the start, so a result of 0 means
      // that the line begins with this text.
      EXPECT_EQ(controller->homeState().readinessLine().rfind("Ready \u00B7 Large v3 Turbo", 0), 0u);
    } else {
      EXPECT_EQ(loads, (std::vector<std::string>{turbo, parakeet}));
      EXPECT_EQ(controller->engine, nullptr);
      EXPECT_EQ(controller->status(), "Model failed: " + reason);
      EXPECT_EQ(controller->homeState().switchNotice(), std::nullopt);
    }
  }
}

// Converting the loaded model's files again fails: the present files, which stay whole,
// are loaded again and the card keeps the failure.
TEST_F(ModelLoadingTest, AFailedConversionAgainLoadsThePresentFilesAgain) {
  const testing_support::TemporaryDirectory set;
  loadTurboFrom(set.path());
  ASSERT_EQ(controller->loadedModel(), turbo);
  const std::string reason = "the converter was stopped by the system, most often for lack of memory";
  // Captures the local reason by reference, which holds because the job runs before the test ends.
  // It throws a plain std::runtime_error, so the reason must be taken from exceptions other than
  // WhisperError too.
  controller->services().modelReconverter =
      [&](const std::string& id, std::function<void(const std::string&)>,
          std::function<void(double)>) -> std::shared_ptr<TranscriptionEngine> {
    // The prefix tells a conversion from a plain load, as both write to the same log.
    loads.push_back("again " + id);
    throw std::runtime_error(reason);
  };
  controller->models().convertAgain();
  background->runAll();
  loop->runPending();
  background->runAll();
  loop->runPending();
  EXPECT_EQ(loads, (std::vector<std::string>{turbo, "again " + turbo, turbo}));
  EXPECT_EQ(controller->loadedModel(), turbo);
  EXPECT_EQ(controller->engine, engine);
  // The last field is true here and false for the failed switch: this attempt began with the
  // model's files already present.
  EXPECT_EQ(controller->loadFailure(), (ModelLoadFailure{turbo, reason, true}));
  EXPECT_EQ(controller->homeState().switchNotice(), std::nullopt) << "no other model came back";
}

TEST_F(ModelLoadingTest, BlankAndUnsupportedIdsAreRefusedKeepingTheEngine) {
  controller->engine = engine;
  controller->model.set("   ");
  controller->models().load();
  // No job is run before this check, because the refusal happens inside load() itself.
  EXPECT_EQ(controller->status(), "Enter a model name.");
  controller->model.set("openai_whisper-tiny.en");
  controller->models().load();
  EXPECT_EQ(controller->status(),
            "\u201Copenai_whisper-tiny.en\u201D is no longer offered. Choose a supported model below.");
  // A refusal must come before the old engine is given up, unlike a load that starts and then
  // fails.
  EXPECT_EQ(controller->engine, engine);
  EXPECT_TRUE(loads.empty());

  // The id set next is a supported one, so the phase is the only ground left for refusing. An
  // empty queue proves that no load was started.
  controller->phase.set(Phase::recording);
  controller->model.set("parakeet-tdt-0.6b-v3");
  controller->models().load();
  EXPECT_TRUE(background->jobs.empty()) << "not during a dictation";
}

}  // namespace
}  // namespace quedra
